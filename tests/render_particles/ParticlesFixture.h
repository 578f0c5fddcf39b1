// Shared state of the particle tests: an empty emitter table in a fresh game
// folder with its own engine log, the frame clock at one frame unit, the
// tick accumulator at 0, the fixed-function path and the random generator
// at seed 1.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EmtWriter.h"
#include "GameDir.h"
#include "base/log/LogMgr.h"
#include "core/ConsoleVars.h"
#include "base/math/MathUtilRandom.h"
#include "effects/particles/EmitterInstances.h"
#include "device/FrameClock.h"
#include "device/DeviceObjects.h"
#include "effects/DynamicLights.h"
#include "scene/FixedCamera.h"
#include "scene/FixedFrame.h"
#include "device/TextureTables.h"
#include "effects/VisualEffects.h"
#include "scene/WorldDraw.h"
#include "world/WorldLights.h"
#include "effects/particles/FireTable.h"
#include "effects/particles/ParticleSimulation.h"

namespace ew = emtwriter;

class ParticlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.entered());
    m_previousLog = g_LogMgr;
    m_log.reset(new LogMgr(m_dir / "log.html"));
    ClearEmitterInstanceTable();
    ParticleTickAccumulator = 0.0f;
    AveragedFrameFactor = 1.0f;
    SceneClock = 0.0;
    cv::calcsmoke = cv::checksmoke = cv::drawsmoke = 1;
    cv::hal_emt = 0;
    MainPassFlag = 1;
    EngineSrand(1);
  }
  void TearDown() override {
    ClearEmitterInstanceTable();
    m_log.reset();
    g_LogMgr = m_previousLog;
    ASSERT_TRUE(m_dir.Leave());
  }

  std::string LogText() const { return testfiles::ReadFile(m_dir / "log.html"); }
  void Write(const std::string& name, const std::string& bytes) { ASSERT_TRUE(m_dir.Write(name, bytes)); }

  // An instance put straight into a slot: on, always on, a texture slot,
  // `particles` free particles, no variances.
  static EmitterInstance& Place(int32_t slot, uint32_t particles) {
    auto e = std::make_unique<EmitterInstance>();
    e->isOn = 1;
    e->alwaysOn = 1;
    e->textureSlot = 0;
    e->maxParticles = particles;
    e->particles.resize(particles);
    e->hasParticles = true;
    e->particlesPerSpawn = 1;
    e->lifeTicksBase = 100;
    e->sizeBase = 4.0f;
    e->colourStart = e->colourEnd = 0xFFFFFFFFu;
    e->fadeTicksBase = 100;
    EmitterInstanceTable[slot] = std::move(e);
    if (EmitterCount < uint32_t(slot) + 1) EmitterCount = uint32_t(slot) + 1;
    return *EmitterInstanceTable[slot];
  }

  testfiles::GameDir m_dir;
  std::unique_ptr<LogMgr> m_log;
  LogMgr* m_previousLog = nullptr;
};

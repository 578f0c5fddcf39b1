// Shared state of the weapon-effect tests: a fresh game folder with its own
// engine log, empty model and person tables, the scene clock and frame time
// set by the test, the sound system off and no physics rays. The device
// tests open a null (recording) device as the engine's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EngineDevice.h"
#include "GameDir.h"
#include "NullTestDevice.h"
#include "base/log/LogMgr.h"
#include "base/math/MathUtilRandom.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "device/CameraState.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "effects/EffectPasses.h"
#include "persons/PersonTable.h"
#include "persons/models/ModelDraw.h"
#include "persons/models/ModelTable.h"
#include "platform/d3d9/d3d9_testing.h"
#include "world/CollisionQueries.h"

class WeaponEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.entered());
    previousLog_ = g_LogMgr;
    log_.reset(new LogMgr(dir_ / "log.html"));
    savedSoundOn_ = SoundOn;
    savedRenderer_ = NewRendererSwitch;
    savedRays_ = GetLevelPhysicsRays();
    SoundOn = 0;
    NewRendererSwitch = 0;
    SetLevelPhysicsRays(LevelPhysicsRays());
    ClearSceneModels();
    ResetModelPassStates();
    ReleasePersonTable();
    ModelDrawCalls.clear();
    SceneClock = 0.0;
    FrameTime = 0.0f;
    EngineSrand(1);
  }
  void TearDown() override {
    if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
    ClearSceneModels();
    ResetModelPassStates();
    ReleasePersonTable();
    ModelDrawCalls.clear();
    if (RenderDevice.device == null_.device) RenderDevice.device = nullptr;
    null_.Close();
    SetLevelPhysicsRays(savedRays_);
    NewRendererSwitch = savedRenderer_;
    SoundOn = savedSoundOn_;
    log_.reset();
    g_LogMgr = previousLog_;
    ASSERT_TRUE(dir_.Leave());
  }

  // The null device as the engine's device; false when it cannot be made.
  bool OpenDevice() {
    if (null_.Open(NullTestDevice::Params(64, 64)) != D3D_OK) return false;
    SetEngineDevice(null_.device, null_.params);
    return true;
  }
  const std::vector<d3d9::DrawRecord>& DeviceDraws() const { return d3d9::DeviceRecord(null_.device).draws; }

  static void SetClock(double seconds) { SceneClock = seconds; }

  testfiles::GameDir dir_;
  NullTestDevice null_;
  std::unique_ptr<LogMgr> log_;
  LogMgr* previousLog_ = nullptr;
  int32_t savedSoundOn_ = 0;
  uint8_t savedRenderer_ = 0;
  LevelPhysicsRays savedRays_;
};

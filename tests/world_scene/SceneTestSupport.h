// Shared set-up of the scene-file and level-object tests: a clean set of
// level tables, a log that collects the engine's rows, and scene reads from
// memory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/log/LogMgr.h"
#include "GameDir.h"
#include "SceneWriter.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "base/files/ResourceManager.h"
#include "persons/PersonTable.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/Skeleton.h"
#include "platform/win32/window.h"
#include "effects/particles/FireTable.h"
#include "scene/FixedCamera.h"
#include "scene/FixedFrame.h"
#include "device/FrameClock.h"
#include "world/LevelText.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"
#include "world/SceneFile.h"
#include "world/SceneRecords.h"
#include "effects/VisualEffects.h"
#include "world/WorldLights.h"
#include "scene/WorldDraw.h"
#include "device/TextureTables.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

namespace sw = scenewriter;

// Gives each test empty level tables, fixed console switches and clocks, and a log of its own in
// the folder that m_dir entered. SetUp stops at once if that folder was not entered, because the
// log is written there. TearDown runs the other way round: tables first, then the log, then the
// folder. Read feeds scene bytes to the real scene reader, and LogText returns what the log file
// holds at that moment.
class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.entered());
    // Saved before the new LogMgr is built, so that TearDown can put the same pointer back.
    m_previousLog = g_LogMgr;
    m_log.reset(new LogMgr(m_dir / "log.html"));
    ClearSceneModels();
    ReleasePersonTable();
    ClearNakModelTable();
    TriggerTable.clear();
    ClearFireTable();
    cv::drawnakmd = 1;
    cv::multicore = 0;
    cv::lod = 0;
    cv::deffered = 0;
    cv::hal_emt = 0;
    MainPassFlag = 1;
    AveragedFrameFactor = 1.0f;
    SceneClock = 0.0;
    NakModelsInvulnerable = 0;
  }
  void TearDown() override {
    ClearSceneModels();
    ReleasePersonTable();
    ClearNakModelTable();
    TriggerTable.clear();
    m_log.reset();
    // Set after the log is deleted, so that g_LogMgr does not keep pointing at the freed object.
    g_LogMgr = m_previousLog;
    ASSERT_TRUE(m_dir.Leave());
  }

  // Reads the scene bytes as the file "levels/test.scn".
  static bool Read(const std::string& bytes) {
    ResourceFile* f = ResourceFile::CreateFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                                     "levels/test.scn");
    const bool ok = ReadSceneFile(f);
    // The result is kept first, so the file is closed after a failed read too.
    ResourceManager::Close(f);
    return ok;
  }
  std::string LogText() const { return testfiles::ReadFile(m_dir / "log.html"); }
  void WriteGameFile(const std::string& name, const std::string& bytes) {
    const std::string path = m_dir / name;
    // Everything before the last slash is the folder to create before the write.
    const size_t slash = path.rfind('/');
    (void)std::system(("mkdir -p '" + path.substr(0, slash) + "'").c_str());
    ASSERT_TRUE(testfiles::WriteFile(path, bytes));
  }

  testfiles::GameDir m_dir;
  LogMgr* m_previousLog = nullptr;
  std::unique_ptr<LogMgr> m_log;
};

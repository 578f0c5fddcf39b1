// Shared set-up of the model and person tests: a temporary game folder as
// the current directory, a log that collects the engine's rows, a device on
// the null backend for the model buffers, and empty model and person tables.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "../../tools/MeshWriter.h"
#include "base/log/LogMgr.h"
#include "NullTestDevice.h"
#include "GameDir.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonTable.h"
#include "persons/animation/Skeleton.h"
#include "platform/win32/window.h"
#include "device/RenderDevice.h"

namespace mw = meshwriter;

class ModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.entered());
    m_previousLog = g_LogMgr;
    m_log.reset(new LogMgr(m_dir / "log.html"));
    ASSERT_EQ(m_null.Open(NullTestDevice::Params(64, 64)), D3D_OK);
    RenderDevice.device = m_null.device;
    BumpMapping = 0;
    ParallaxMapping = 0;
    NewRendererSwitch = 0;
    ClearSceneModels();
    ReleasePersonTable();
  }
  void TearDown() override {
    ReleasePersonTable();
    ClearSceneModels();
    ReleaseSoftwareSkinBuffer();
    RenderDevice.device = nullptr;
    m_null.Close();
    m_log.reset();
    g_LogMgr = m_previousLog;
    ASSERT_TRUE(m_dir.Leave());
  }

  // Writes a game file (folders made as needed).
  void WriteGameFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = m_dir / name;
    const size_t slash = path.rfind('/');
    (void)std::system(("mkdir -p '" + path.substr(0, slash) + "'").c_str());
    ASSERT_TRUE(testfiles::WriteFile(path, std::string(bytes.begin(), bytes.end())));
  }
  void WriteModel(const std::string& name, const mw::Mesh& mesh) { WriteGameFile(name, mw::Write(mesh)); }
  std::string LogText() const { return testfiles::ReadFile(m_dir / "log.html"); }

  testfiles::GameDir m_dir;
  NullTestDevice m_null;

 private:
  LogMgr* m_previousLog = nullptr;
  std::unique_ptr<LogMgr> m_log;
};

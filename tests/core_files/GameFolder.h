// A fresh game folder as the current directory for one test, with a user
// data folder of its own, and a log that collects the engine's log rows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/log/LogMgr.h"
#include "GameDir.h"
#include "PackageWriter.h"
#include "TestFiles.h"
#include "base/files/ResourceManager.h"

class GameFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.entered());
    mkdir("user", 0755);
    m_previousLog = g_LogMgr;
    m_log.reset(new LogMgr(m_dir / "log.html"));
  }
  void TearDown() override {
    m_log.reset();
    g_LogMgr = m_previousLog;
    ASSERT_TRUE(m_dir.Leave());
  }

  std::string UserFolder() const { return m_dir.path() + "/user/"; }
  std::unique_ptr<ResourceManager> Manager() { return std::make_unique<ResourceManager>(UserFolder()); }
  std::string LogText() const { return testfiles::ReadFile(m_dir / "log.html"); }
  static std::string Contents(const ResourceFile* f) {
    return f ? std::string(f->GetBuffer(), f->GetSize()) : std::string("<null>");
  }

  testfiles::GameDir m_dir;
  LogMgr* m_previousLog = nullptr;
  std::unique_ptr<LogMgr> m_log;
};

// The application set-up's settings-dialog branch with the real dialog:
// unconfirmed settings show it, a cancelled dialog ends the run, a confirmed
// one continues to the device.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DialogTestSupport.h"
#include "InitAppTestState.h"
#include "core/Config.h"
#include "app/GameWorker.h"
#include "app/InitApp.h"
#include "core/LoopState.h"
#include "app/SettingsDialogProc.h"
#include "base/log/StartupLog.h"
#include "core/ProgramModes.h"
#include "base/files/UserDataFolder.h"
#include "platform/d3d9/d3d9_testing.h"
#include "device/RenderDevice.h"

// Each test process gets a user data folder of its own (ctest runs them in
// parallel and they write "config.cfg").
__attribute__((constructor(102))) static void OwnUserDataFolder() {
  const char* base = std::getenv("XDG_DATA_HOME");
  std::string folder = std::string(base ? base : "/tmp") + "/p" + std::to_string(getpid());
  mkdir(folder.c_str(), 0755);
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
}

namespace {

using dialogtest::Env;
using dialogtest::Hook;

class InitAppDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ENGINE_RENDERER", "null", 1);
    d3d9::SetNullAdapter(d3d9::DefaultNullAdapter());
    ResetInitAppSwitches();
    CreateStartupLog();
  }
  void TearDown() override {
    ReleaseInitAppState();
    unsetenv("ENGINE_RENDERER");
    std::remove((GetUserDataFolder() + "config.cfg").c_str());
  }
  // The settings file as the last run left it: confirmed after a normal exit.
  void LastRun(bool endedNormally) {
    ResetConfigDefaults();
    Windowed = 1;
    SaveConfig(endedNormally ? 1 : 0);
    ResetConfigDefaults();
  }
  int Run(const char* answer) {
    Env env("ENGINE_DIALOGS", answer);
    shown = 0;
    Hook hook([&](HWND d, int) {
      ++shown;
      EXPECT_NE(GetDlgItem(d, 1081), nullptr);  // the settings dialog
      return false;
    });
    return InitApp(nullptr, SW_SHOW);
  }
  int shown = 0;
};

TEST_F(InitAppDialogTest, UnconfirmedSettingsShowTheDialogAndCancelEndsTheRun) {
  LastRun(false);
  EXPECT_EQ(Run("cancel"), static_cast<int>(E_FAIL));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(SettingsDialogCancelled, 1);
  EXPECT_EQ(QuitRequested.load(), 1);
  EXPECT_EQ(RenderDevice.device, nullptr);
  // Nothing was saved: the file still asks for the dialog.
  ResetConfigDefaults();
  LoadConfig();
  EXPECT_EQ(SettingsConfirmed, 0);
}

TEST_F(InitAppDialogTest, UnconfirmedSettingsShowTheDialogAndConfirmContinues) {
  LastRun(false);
  EXPECT_EQ(Run("confirm"), 0);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(SettingsDialogCancelled, 0);
  EXPECT_EQ(QuitRequested.load(), 0);
  EXPECT_NE(RenderDevice.device, nullptr);
}

TEST_F(InitAppDialogTest, ConfirmedSettingsSkipTheDialog) {
  LastRun(true);
  EXPECT_EQ(Run("cancel"), 0);
  EXPECT_EQ(shown, 0);
  EXPECT_NE(RenderDevice.device, nullptr);
}

TEST_F(InitAppDialogTest, SettingsOnlyModeSavesAConfirmedDialog) {
  LastRun(true);
  SettingsOnlyMode = 1;
  Gamma = 0;
  {
    Env env("ENGINE_DIALOGS", "confirm");
    Hook hook([&](HWND d, int) {
      EXPECT_TRUE(DialogMoveTrackbar(d, 1045, 64));
      return false;
    });
    EXPECT_EQ(InitApp(nullptr, SW_SHOW), static_cast<int>(E_FAIL));
  }
  EXPECT_EQ(QuitRequested.load(), 1);
  ResetConfigDefaults();
  LoadConfig();
  EXPECT_EQ(SettingsConfirmed, 1);
  EXPECT_EQ(Gamma, 64);
}

}  // namespace

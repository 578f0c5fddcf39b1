// The loading screen of a level start: it reads the keyboard and the mouse
// through the input devices, and once the level is loaded a key or a click
// finishes it; a lost device is reset there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/log/LogMgr.h"
#include "NullTestDevice.h"
#include "LevelStartGame.h"
#include "TestFiles.h"
#include "core/Console.h"
#include "core/Input.h"
#include "app/LevelStart.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "core/ActionKeys.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/dinput/dinput.h"
#include "device/RenderDevice.h"

namespace {

class LoadingScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_game = new LevelStartGame();
    ASSERT_TRUE(s_game->entered());
    mkdir("levels", 0755);
    testfiles::WriteFile("levels/one.txt", "MAPD maps/a.map\n");
    testfiles::WriteFile("levels/two.txt", "MAPD maps/b.map\n");
    s_game->Start();
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(s_game->StopLoading());
    EXPECT_TRUE(s_game->Leave());
    delete s_game;
    s_game = nullptr;
  }
  void SetUp() override {
    DInputClearFedState();
    DInputClearFailures();
    DInputSetForeground(true);
    AppActive = 1;
    ASSERT_EQ(InitDirectInput(Window(), nullptr), 0);
    ASSERT_EQ(AcquireInputDevices(Window()), 0);
    ConsoleOpen = 0;
    MenuState = 1;
    LevelStartPending = 0;
    CurrentLevelName[0] = 0;
  }
  void TearDown() override {
    ReleaseDirectInput();
    DInputClearFedState();
    AppActive = 0;
    MouseClickFlags = MouseClickFlagsRecord{};
  }
  static HWND Window() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2000)); }

  // Starts the level and runs loading frames until its load is done.
  static void StartAndLoad(const char* level) {
    ASSERT_TRUE(RequestLevelLoad(level, 0));
    RunLevelStart();
    ASSERT_TRUE(RunLevelStartUntilLoaded());
    for (int i = 0; i < 3; ++i) RunLevelStart();  // no input: the screen stays
    ASSERT_EQ(LevelStartPending, 1);
  }

  static LevelStartGame* s_game;
};
LevelStartGame* LoadingScreen::s_game = nullptr;

}  // namespace

TEST_F(LoadingScreen, AKeyPressOrAClickFinishesItOnceLoaded) {
  const struct {
    const char* level;
    bool key;
    int sdlButton;
  } cases[] = {{"levels/one.txt", true, 0}, {"levels/two.txt", false, 1}, {"levels/one.txt", false, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    CurrentLevelName[0] = 0;
    StartAndLoad(c.level);
    if (c.key)
      DInputFeedKey(DIK_SPACE, true);
    else
      DInputFeedMouseButton(c.sdlButton, true);
    RunLevelStart();
    EXPECT_EQ(LevelStartPending, 0);
    EXPECT_EQ(LevelLoadControl.inStep, 0);
    DInputClearFedState();
    RunLevelStart();  // nothing pending: a later pass changes nothing
  }
}

TEST_F(LoadingScreen, AKeyHeldDuringTheLoadFinishesItWhenTheLoadIsDone) {
  ASSERT_TRUE(RequestLevelLoad("levels/two.txt", 0));
  DInputFeedKey(DIK_RETURN, true);
  int passes = 0;
  for (; passes < kMaxLoadingFrames && LevelStartPending; ++passes) {
    const bool doneBefore = LevelLoadControl.loadDone != 0;
    RunLevelStart();
    if (!LevelStartPending) EXPECT_TRUE(doneBefore);  // never before the load is done
  }
  EXPECT_EQ(LevelStartPending, 0);
}

TEST_F(LoadingScreen, HeldClicksAndAnOpenConsoleDoNotFinishIt) {
  StartAndLoad("levels/one.txt");
  // A button held since before the load ended is no new click.
  DInputFeedMouseButton(1, true);
  RunLevelStart();
  ASSERT_EQ(LevelStartPending, 0);  // this pass saw it go down
  DInputClearFedState();

  CurrentLevelName[0] = 0;
  DInputFeedMouseButton(1, true);
  ASSERT_TRUE(RequestLevelLoad("levels/two.txt", 0));
  RunLevelStart();
  for (int i = 0; i < kMaxLoadingFrames && !LevelLoadControl.loadDone; ++i) RunLevelStart();
  for (int i = 0; i < 3; ++i) RunLevelStart();
  EXPECT_EQ(LevelStartPending, 1);  // still held: no click
  DInputFeedMouseButton(1, false);
  ConsoleOpen = 1;
  DInputFeedKey(DIK_A, true);
  RunLevelStart();
  EXPECT_EQ(LevelStartPending, 1);  // keys go to the console
  ConsoleOpen = 0;
  RunLevelStart();
  EXPECT_EQ(LevelStartPending, 0);
}

TEST_F(LoadingScreen, ALostDeviceIsResetAndDrawsNothingMeanwhile) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(640, 480)), D3D_OK);
  RenderDevice.device = null.device;
  StartAndLoad("levels/one.txt");
  const auto& record = d3d9::DeviceRecord(null.device);
  const int presents = record.presents;
  EXPECT_GT(presents, 0);  // the loading frames are drawn

  d3d9::SimulateDeviceState(null.device, D3DERR_DEVICELOST);
  DInputFeedKey(DIK_SPACE, true);
  RunLevelStart();
  EXPECT_EQ(record.presents, presents);
  EXPECT_EQ(LevelStartPending, 1);  // no input is read while the device is lost
  d3d9::SimulateDeviceState(null.device, D3DERR_DEVICENOTRESET);
  const int resets = record.resets;
  RunLevelStart();
  EXPECT_EQ(record.resets, resets + 1);
  EXPECT_EQ(LevelStartPending, 1);
  d3d9::SimulateDeviceState(null.device, D3D_OK);
  RunLevelStart();
  EXPECT_EQ(LevelStartPending, 0);
  RenderDevice.device = nullptr;
}

// The shader path's frame on the recording null device: the device checks
// and the reset, the frame's steps once per pass, the far plane, the frame
// and game clocks, the automatic save, the pending menu load and the quick
// load (through the save slot calls), and the bounded input reads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "EngineDevice.h"
#include "NullTestDevice.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "core/Input.h"
#include "core/LoopState.h"
#include "game/Interface.h"
#include "game/Weapons.h"
#include "game/InterfaceFrame.h"
#include "game/Menu.h"
#include "game/save/SaveSlots.h"
#include <filesystem>
#include "core/LevelRequest.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/dinput/dinput.h"
#include "platform/win32/window.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "scene/SceneRender.h"
#include "scene/ShaderFrame.h"
#include "device/video/Video.h"
#include "world/TriggerActions.h"

namespace {

uint32_t FakeNow = 0;
uint32_t FakeClock() { return FakeNow; }

// A null device as the engine's, the shader path on, a menu shown (no world
// pass) and a clock the test moves.
class ShaderFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(null.OpenOnWindow(640, 480), D3D_OK);
    device = null.device;
    SetEngineDevice(device, null.params);
    cv::deffered = 1;
    MenuState = 2;  // a menu page that does not resume play by itself
    ConsoleOpen = 0;
    BenchmarkState = 0;
    cv::slowmo = 0;
    cv::movie = 0;
    FakeNow = 100000;
    ShaderFrameClock = FakeClock;
    ResetFrameClockReference(FakeNow);
    ResetFrameMeasurement();
    FrameMeasureSeconds = FakeNow * 0.001;
    SceneClock = 0.0;
    AutosaveTime = 0.0;
    CurrentSaveSlot = 999;
    std::error_code ec;
    for (int slot : {13, 14, 999}) std::filesystem::remove_all(SaveSlotFolder(slot), ec);
  }
  void TearDown() override {
    ShaderFrameClock = saved;
    MenuState = 1;
    cv::deffered = 0;
    cv::slowmo = 0;
    KeyboardState[DIK_F9] = 0;
    ReleaseDynamicLightBuffers();  // what a reset made on this device
    RenderDevice.device = nullptr;
    null.Close();
  }
  // Advances the fake clock and draws one frame.
  int Frame(uint32_t ms) {
    FakeNow += ms;
    return RenderFrame();
  }

  NullTestDevice null;
  IDirect3DDevice9* device = nullptr;
  uint32_t (*saved)() = ShaderFrameClock;
};

// A lost device skips the pass; a device that needs a reset is reset within
// the pass (the reset's result is returned) and nothing is drawn or shown;
// the next pass draws one frame: one scene, one Present.
TEST_F(ShaderFrameTest, LostDeviceSkipsAndNotResetDeviceResetsWithoutDrawing) {
  d3d9::SimulateDeviceState(device, D3DERR_DEVICELOST);
  EXPECT_EQ(RenderFrame(), 0);
  EXPECT_EQ(d3d9::DeviceRecord(device).presents, 0);
  EXPECT_EQ(d3d9::DeviceRecord(device).resets, 0);
  EXPECT_EQ(d3d9::DeviceRecord(device).beginScenes, 0);
  EXPECT_EQ(SceneClock.load(), 0.0);  // no clock step in a skipped pass

  d3d9::SimulateDeviceState(device, D3DERR_DEVICENOTRESET);
  EXPECT_EQ(RenderFrame(), D3D_OK);
  EXPECT_EQ(d3d9::DeviceRecord(device).resets, 1);
  EXPECT_EQ(d3d9::DeviceRecord(device).presents, 0);
  EXPECT_EQ(d3d9::DeviceRecord(device).beginScenes, 0);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

  d3d9::ClearDeviceRecord(device);
  EXPECT_EQ(Frame(20), 0);
  const d3d9::CallRecord& r = d3d9::DeviceRecord(device);
  EXPECT_EQ(r.beginScenes, 1);
  EXPECT_EQ(r.endScenes, 1);
  EXPECT_EQ(r.presents, 1);
  ASSERT_FALSE(r.clears.empty());
  EXPECT_EQ(r.clears.front().color, 0xFF000000u);
  EXPECT_FLOAT_EQ(cv::aspect, 640.0f / 480.0f);
}

// Far plane table: the level's horizontal extent, the view-distance level,
// "ZClip" and the fog end of "fog_def".
TEST(ShaderFrameFarPlane, FollowsExtentViewDistanceClipAndFog) {
  struct Case {
    float extent;
    int32_t viewDistance;
    float zclip;
    bool fogDefault;
    float fogEnd;
    float want;
  };
  const Case cases[] = {
      {7000, 0, 0, false, -1, 10000}, {4000, 0, 0, false, -1, 5000},   {40000, 0, 0, false, -1, 30000},
      {7000, 2, 0, false, -1, 5000},  {20000, 1, 0, false, -1, 20000.0f * 2.0f / 3.0f},
      {20000, 2, 0, false, -1, 10000}, {5000, 0, 0, false, -1, 5000}, {7000, 0, 1234, false, -1, 1234},
      {7000, 0, 0, true, 3000, 4000}, {7000, 0, 0, true, -1, 10000},  {7000, 0, 0, false, 3000, 10000},
      {7000, 0, 0, true, 20000, 10000},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ShaderFrameFarPlane(c.extent, c.viewDistance, c.zclip, c.fogDefault, c.fogEnd), c.want)
        << c.extent << " " << c.viewDistance << " " << c.zclip << " " << c.fogDefault << " " << c.fogEnd;
  }
}

// The game clock advances by the real time of each frame (slowed in slow
// motion); the first frame measures the frame time at once.
TEST_F(ShaderFrameTest, ClocksFollowTheFrameTimeAndSlowMotion) {
  ASSERT_EQ(Frame(100), 0);
  EXPECT_NEAR(SceneClock.load(), 0.1, 1e-9);
  EXPECT_NEAR(FrameTime.load(), 0.1f, 1e-5);  // 1 frame in 0.1 s
  EXPECT_NEAR(FrameFactor.load(), 2.0f, 1e-6);  // 30 / 10, at most 2

  cv::slowmo = 1;
  cv::slowmomult = 0.25f;
  ASSERT_EQ(Frame(200), 0);
  EXPECT_NEAR(SceneClock.load(), 0.1 + 0.05, 1e-6);
  cv::slowmo = 0;
  ASSERT_EQ(Frame(40), 0);
  EXPECT_NEAR(SceneClock.load(), 0.15 + 0.04, 1e-6);
  EXPECT_NEAR(PreviousSceneClock.load(), 0.15, 1e-6);
}

// The automatic save is taken in play once the game time reaches its time
// (from the third counted frame on): the running level is saved into slot 13,
// and the current slot goes back to 999. A menu postpones it.
TEST_F(ShaderFrameTest, AutosaveRunsWhenDueAndWaitsWhileAMenuIsShown) {
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "autosave/l1.txt");
  FrameCounter = 10;
  AutosaveTime = 0.15;
  ASSERT_EQ(Frame(100), 0);  // menu shown: moved to game time + 2
  EXPECT_NEAR(AutosaveTime, 0.1 + 2.0, 1e-9);
  EXPECT_FALSE(SaveSlotHasHeader(13));

  MenuState = 0;
  AutosaveTime = 0.25;
  ASSERT_EQ(Frame(100), 0);  // 0.2: not yet
  EXPECT_FALSE(SaveSlotHasHeader(13));
  ASSERT_EQ(Frame(100), 0);  // 0.3: due
  EXPECT_TRUE(SaveSlotHasHeader(13));
  EXPECT_TRUE(std::filesystem::exists(SaveSlotFolder(13) + "autosave/l1.sav"));
  EXPECT_EQ(AutosaveTime, 0.0);
  EXPECT_EQ(CurrentSaveSlot, 999);
  CurrentLevelName[0] = 0;
}

// Too early in a run (two counted frames) the save waits.
TEST_F(ShaderFrameTest, AutosaveWaitsForTheThirdFrame) {
  MenuState = 0;
  FrameCounter = 2;
  AutosaveTime = 0.05;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "autosave/l1.txt");
  ASSERT_EQ(Frame(100), 0);
  EXPECT_FALSE(SaveSlotHasHeader(13));
  FrameCounter = 3;
  ASSERT_EQ(Frame(100), 0);
  EXPECT_TRUE(SaveSlotHasHeader(13));
  CurrentLevelName[0] = 0;
}

// The menu's load request is taken once, with the console closed; a slot
// without a header requests no level.
TEST_F(ShaderFrameTest, PendingMenuLoadRunsOnceAfterPresent) {
  MenuManager* menu = GetMenuManager();
  ASSERT_NE(menu, nullptr);
  menu->loadRequested = 1;
  menu->loadSlot = 3;
  ConsoleOpen = 1;  // not while the console is open
  ASSERT_EQ(Frame(20), 0);
  EXPECT_EQ(menu->loadRequested, 1);
  ConsoleOpen = 0;
  LevelStartPending = 0;
  ASSERT_EQ(Frame(20), 0);
  EXPECT_EQ(menu->loadRequested, 0);
  EXPECT_EQ(LevelStartPending.load(), 0);
}

// F9 pressed copies the quick save of slot 14 into the working slot, only
// when its header exists; a lost device skips the loads with the rest of the
// frame; a header naming no level is refused and play goes on as it was. The
// key held down loads once: the next load needs a new press.
TEST_F(ShaderFrameTest, QuickLoadNeedsTheQuickSaveHeaderAndAPress) {
  KeyboardState[DIK_F9] = 0;
  ASSERT_EQ(Frame(20), 0);
  KeyboardState[DIK_F9] = 0x80;
  ASSERT_EQ(Frame(20), 0);
  EXPECT_FALSE(SaveSlotHasHeader(999));  // no quick save yet

  const std::string header = SaveSlotHeaderPath(14);
  const std::string folder = header.substr(0, header.rfind('/'));
  ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
  ASSERT_TRUE(testfiles::WriteFile(header, std::string(580, '\0')));
  d3d9::SimulateDeviceState(device, D3DERR_DEVICELOST);
  ASSERT_EQ(Frame(20), 0);
  EXPECT_FALSE(SaveSlotHasHeader(999));
  d3d9::SimulateDeviceState(device, D3D_OK);

  // Still held from the first frame: no load until a new press.
  ASSERT_EQ(Frame(20), 0);
  EXPECT_FALSE(SaveSlotHasHeader(999));
  KeyboardState[DIK_F9] = 0;
  ASSERT_EQ(Frame(20), 0);
  KeyboardState[DIK_F9] = 0x80;
  AutosaveTime = 50.0;
  ASSERT_EQ(Frame(20), 0);
  EXPECT_TRUE(SaveSlotHasHeader(999));
  EXPECT_EQ(MenuState.load(), 2);
  EXPECT_NE(AutosaveTime, 0.0);  // still due (the menu moves it on)
  EXPECT_EQ(CurrentSaveSlot, 999);

  // Held over the next frames: the slot is not loaded again.
  std::remove(SaveSlotHeaderPath(999).c_str());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Frame(20), 0);
  EXPECT_FALSE(SaveSlotHasHeader(999));
  KeyboardState[DIK_F9] = 0;
  ASSERT_EQ(Frame(20), 0);
  KeyboardState[DIK_F9] = 0x80;
  ASSERT_EQ(Frame(20), 0);
  EXPECT_TRUE(SaveSlotHasHeader(999));
  std::remove(header.c_str());
}

HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2000)); }

// A keyboard that keeps failing (lost input that cannot be acquired again,
// or any other error) ends the poll after a few reads; the key state stays
// as the last good read left it.
TEST(ShaderFrameInput, FailingKeyboardReadsEndAndKeepTheKeyState) {
  DInputClearFailures();
  DInputClearFedState();
  DInputSetForeground(true);
  AppActive = 1;
  ASSERT_EQ(InitDirectInput(FakeWindow(), nullptr), 0);
  ASSERT_EQ(AcquireInputDevices(FakeWindow()), 0);
  DInputFeedKey(DIK_A, true);
  PollKeyboardAndMouse();
  ASSERT_EQ(KeyboardState[DIK_A] & 0x80, 0x80);
  DInputFeedKey(DIK_A, false);
  for (HRESULT failure : {DIERR_INPUTLOST, DIERR_NOTACQUIRED, E_FAIL, E_INVALIDARG}) {
    SCOPED_TRACE(failure);
    DInputInjectFailure(DInputOp::GetDeviceState, DInputDeviceKind::Keyboard, failure);
    BYTE keys[256];
    EXPECT_EQ(ReadKeyboardState(keys), failure);
    PollKeyboardAndMouse();
    EXPECT_EQ(KeyboardState[DIK_A] & 0x80, 0x80);
    DInputClearFailures();
  }
  PollKeyboardAndMouse();
  EXPECT_EQ(KeyboardState[DIK_A] & 0x80, 0);
  ReleaseDirectInput();
  DInputClearFedState();
  AppActive = 0;
}

}  // namespace

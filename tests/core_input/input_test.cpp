// Setting up, acquiring, reading and releasing the keyboard and mouse.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "core/Config.h"
#include "core/Input.h"
#include "core/LoopState.h"
#include "core/ActionKeys.h"
#include "scene/SceneRender.h"
#include "platform/win32/window.h"

namespace {

// A made-up, non-null handle that no window was created for. The tests that use it never pump
// messages; the one that does makes a real window.
HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2000)); }

// Every test starts active, in the foreground, with no injected failure and no fed input. The
// teardown counts live objects after the release, so each test is also a leak check.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DInputClearFailures();
    DInputClearFedState();
    DInputSetForeground(true);
    AppActive = 1;
  }
  void TearDown() override {
    // Runs even when an ASSERT ended the test early, so devices left by a half-finished test do
    // not reach the next one.
    ReleaseDirectInput();
    DInputClearFailures();
    DInputClearFedState();
    AppActive = 0;
    EXPECT_EQ(DInputLiveObjectCount(), 0);
  }
};

TEST_F(InputTest, InitCreatesBothDevicesAndClearsTheKeyTables) {
  // Filled with ones first, so the zeros checked below must come from the init and not from the
  // tables' starting values.
  std::memset(KeyboardState, 1, sizeof KeyboardState);
  std::memset(KeyHeldFlags, 1, sizeof KeyHeldFlags);
  std::memset(ActionKeyEdges, 1, sizeof ActionKeyEdges);
  const int boxes = GetMessageBoxCount();
  ASSERT_EQ(InitDirectInput(FakeWindow(), nullptr), 0);
  EXPECT_NE(g_pDI.load(), nullptr);
  EXPECT_NE(g_pKeyboard.load(), nullptr);
  EXPECT_NE(g_pMouse.load(), nullptr);
  EXPECT_EQ(GetMessageBoxCount(), boxes);
  // The OR is zero only when both bytes are zero, so one check covers both tables.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(KeyboardState[i] | KeyHeldFlags[i], 0);
  for (int i = 0; i < kActionSlotCount; ++i) ASSERT_EQ(ActionKeyEdges[i], 0);
  // The DirectInput object itself plus the two devices.
  EXPECT_EQ(DInputLiveObjectCount(), 3);
}

TEST_F(InputTest, EachFailingStepShowsItsMessageAndReturnsTheCode) {
  // The rows follow the order of the init steps. objectsLeft does not count an object whose own
  // creation failed: when the keyboard's SetDataFormat fails, the interface and the keyboard
  // remain (2), and when creating the mouse fails it is still 2.
  const struct {
    DInputOp op;
    DInputDeviceKind kind;
    const char* text;
    int objectsLeft;  // created before the failure, kept until the release
  } cases[] = {
      {DInputOp::Create, DInputDeviceKind::Any, "DirectInput8Create", 0},
      {DInputOp::CreateDevice, DInputDeviceKind::Keyboard, "CreateDevice GUID_SysKeyboard", 1},
      {DInputOp::SetDataFormat, DInputDeviceKind::Keyboard, "SetDataFormat g_pKeyboard", 2},
      {DInputOp::SetCooperativeLevel, DInputDeviceKind::Keyboard, "SetCooperativeLevel g_pKeyboard", 2},
      {DInputOp::CreateDevice, DInputDeviceKind::Mouse, "SetCooperativeLevel g_pMouse", 2},
      {DInputOp::SetDataFormat, DInputDeviceKind::Mouse, "SetDataFormat g_pMouse", 3},
      {DInputOp::SetCooperativeLevel, DInputDeviceKind::Mouse, "SetCooperativeLevel g_pMouse", 3},
  };
  for (const auto& c : cases) {
    // Drops the previous row's failure, so only the step under test is set to fail.
    DInputClearFailures();
    DInputInjectFailure(c.op, c.kind, DIERR_OUTOFMEMORY);
    const int boxes = GetMessageBoxCount();
    EXPECT_EQ(InitDirectInput(FakeWindow(), nullptr), DIERR_OUTOFMEMORY) << c.text;
    EXPECT_EQ(GetMessageBoxCount(), boxes + 1) << c.text;
    EXPECT_STREQ(GetLastMessageBoxText(), c.text);
    EXPECT_STREQ(GetLastMessageBoxCaption(), "DirectInput Error");
    EXPECT_EQ(DInputLiveObjectCount(), c.objectsLeft) << c.text;
    // Releasing after a partial init must cope with devices that were never created, and still
    // return 0.
    EXPECT_EQ(ReleaseDirectInput(), 0);
    EXPECT_EQ(DInputLiveObjectCount(), 0) << c.text;
  }
}

TEST_F(InputTest, AcquireBeforeInitReturnsOneAndDoesNothing) {
  EXPECT_EQ(AcquireInputDevices(), 1);
  EXPECT_EQ(g_pMouse.load(), nullptr);
}

TEST_F(InputTest, AcquireFollowsTheWindowActivity) {
  ASSERT_EQ(InitDirectInput(FakeWindow(), nullptr), 0);
  BYTE keys[256];
  DIMOUSESTATE2 mouse;
  // Init alone does not acquire. The device is asked directly because ReadKeyboardState would
  // reacquire it and hide the difference.
  EXPECT_EQ(g_pKeyboard.load()->GetDeviceState(256, keys), DIERR_NOTACQUIRED);

  AppActive = 1;
  EXPECT_EQ(AcquireInputDevices(FakeWindow()), 0);
  EXPECT_EQ(g_pKeyboard.load()->GetDeviceState(256, keys), DI_OK);
  EXPECT_EQ(g_pMouse.load()->GetDeviceState(sizeof mouse, &mouse), DI_OK);

  // The same call gives the devices up when the application is inactive. It returns 0 both ways,
  // so only the device reads tell the two apart.
  AppActive = 0;
  EXPECT_EQ(AcquireInputDevices(FakeWindow()), 0);
  EXPECT_EQ(g_pKeyboard.load()->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
  EXPECT_EQ(g_pMouse.load()->GetDeviceState(sizeof mouse, &mouse), DIERR_NOTACQUIRED);
}

TEST_F(InputTest, ReadsReacquireADeviceThatLostItsInput) {
  ASSERT_EQ(InitDirectInput(FakeWindow(), nullptr), 0);
  ASSERT_EQ(AcquireInputDevices(), 0);
  // Going to the background and back leaves the devices unacquired, so the reads below succeed
  // only if they acquire again by themselves.
  DInputSetForeground(false);
  DInputSetForeground(true);
  DInputFeedKey(DIK_W, true);
  BYTE keys[256] = {};
  EXPECT_EQ(ReadKeyboardState(keys), DI_OK);
  EXPECT_EQ(keys[DIK_W], 0x80);
  DIMOUSESTATE2 mouse;
  // This read brings the mouse back. Motion is fed only afterwards, so the next read must return
  // exactly those deltas.
  EXPECT_EQ(ReadMouseState(&mouse), DI_OK);
  DInputFeedMouseMotion(4, -4);
  DInputFeedMouseWheel(-1);
  EXPECT_EQ(ReadMouseState(&mouse), DI_OK);
  EXPECT_EQ(mouse.lX, 4);
  EXPECT_EQ(mouse.lY, -4);
  // One wheel notch counts 120, so -1 becomes -120.
  EXPECT_EQ(mouse.lZ, -120);

  // In the background the acquire fails and the read reports it.
  DInputSetForeground(false);
  EXPECT_EQ(ReadKeyboardState(keys), DIERR_NOTACQUIRED);
  EXPECT_EQ(ReadMouseState(&mouse), DIERR_NOTACQUIRED);
}

TEST_F(InputTest, ReadsWithoutDevicesReportNotInitialised) {
  BYTE keys[256];
  DIMOUSESTATE2 mouse;
  // A missing device gives a different code from one that exists but is not acquired.
  EXPECT_EQ(ReadKeyboardState(keys), DIERR_NOTINITIALIZED);
  EXPECT_EQ(ReadMouseState(&mouse), DIERR_NOTINITIALIZED);
}

TEST_F(InputTest, ReleaseTwiceIsHarmless) {
  ASSERT_EQ(InitDirectInput(FakeWindow(), nullptr), 0);
  ASSERT_EQ(AcquireInputDevices(), 0);
  EXPECT_EQ(ReleaseDirectInput(), 0);
  EXPECT_EQ(g_pDI.load(), nullptr);
  EXPECT_EQ(g_pKeyboard.load(), nullptr);
  EXPECT_EQ(g_pMouse.load(), nullptr);
  EXPECT_EQ(DInputLiveObjectCount(), 0);
  // The second call finds all three pointers null and still reports success; the teardown then
  // makes a third.
  EXPECT_EQ(ReleaseDirectInput(), 0);
  EXPECT_EQ(AcquireInputDevices(), 1);
}

}  // namespace

namespace {

LRESULT TestWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Takes the route through the SDL event queue instead of the DInputFeed helpers, which is why it
// needs a real window and a message loop.
TEST_F(InputTest, MouseReadsWorkOnARealWindowWhoseQueueIsPumped) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = TestWindowProc;
  wc.lpszClassName = "input_test_window";
  RegisterClassA(&wc);
  HWND window = CreateWindowA("input_test_window", "input", 0, 0, 0, 320, 240, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(InitDirectInput(window, nullptr), 0);
  ASSERT_EQ(AcquireInputDevices(window), 0);

  SDL_Event e = {};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = 9;
  e.motion.yrel = -3;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  SDL_Event wheel = {};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  ASSERT_EQ(SDL_PushEvent(&wheel), 1);
  MSG msg;
  // Stops when the queue is empty, or after ten messages so that a steady stream cannot hang the
  // test.
  for (int i = 0; i < 10 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageA(&msg);

  DIMOUSESTATE2 mouse;
  ASSERT_EQ(ReadMouseState(&mouse), DI_OK);
  EXPECT_EQ(mouse.lX, 9);
  EXPECT_EQ(mouse.lY, -3);
  // Two notches of 120 each.
  EXPECT_EQ(mouse.lZ, 240);
  // The devices were set up with this window, so they go before it is destroyed.
  ReleaseDirectInput();
  DestroyWindow(window);
  UnregisterClassA("input_test_window", nullptr);
}

}  // namespace

// The per-frame poll keeps the key state and runs the action keys' step;
// without a keyboard it leaves the state alone.
TEST_F(InputTest, PollKeepsTheKeyStateAndRunsTheActionKeys) {
  ResetActionKeys();
  ActionKeyTable[11] = DIK_PGUP;
  // Set by hand as a marker: with no keyboard, the poll must neither overwrite it nor take it for
  // a key press.
  KeyboardState[DIK_PGUP] = 0x80;
  PollKeyboardAndMouse();  // no devices yet
  EXPECT_EQ(KeyboardState[DIK_PGUP], 0x80);
  EXPECT_EQ(ActionKeyEdges[11], 0);

  ASSERT_EQ(InitDirectInput(FakeWindow(), nullptr), 0);
  ASSERT_EQ(AcquireInputDevices(FakeWindow()), 0);
  DInputFeedKey(DIK_PGUP, true);
  // The init cleared the 0x80 set by hand above, so this poll sees the key go from up to down and
  // raises the edge.
  PollKeyboardAndMouse();
  EXPECT_EQ(KeyboardState[DIK_PGUP] & 0x80, 0x80);
  EXPECT_EQ(ActionKeyEdges[11], 1);
  PollKeyboardAndMouse();
  EXPECT_EQ(ActionKeyEdges[11], 0);  // held: one edge only
  EXPECT_TRUE(IsActionKeyDown(11));
  DInputFeedKey(DIK_PGUP, false);
  PollKeyboardAndMouse();
  EXPECT_EQ(KeyboardState[DIK_PGUP] & 0x80, 0);
  EXPECT_FALSE(IsActionKeyDown(11));
  // The table is global, so the binding is taken out again for the tests that follow.
  ActionKeyTable[11] = 0;
}

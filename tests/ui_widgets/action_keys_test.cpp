// Action keys: edges per poll, held state, mouse and wheel codes, the console
// key, the fixed slots, slot names and the task list; and the console key
// through the real input poll, with typing into the opened console.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "core/Input.h"
#include "app/MainLoop.h"
#include "core/LoopState.h"
#include "core/ActionKeys.h"
#include "game/Interface.h"
#include "game/Weapons.h"
#include "game/InterfaceFrame.h"
#include "game/save/SaveSlots.h"
#include "platform/dinput/dinput.h"
#include "platform/win32/window.h"
#include "scene/SceneRender.h"

namespace {

class ActionKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(savedTable, ActionKeyTable, sizeof savedTable);
    std::memset(ActionKeyTable, 0, sizeof savedTable);
    ResetActionKeys();
    MouseDeviceState = DIMOUSESTATE2{};
    MouseClickFlags = MouseClickFlagsRecord{};
    ConsoleOpen = 0;
    NoteList = NoteListRecord{};
    ScreenshotActionPressed = 0;
  }
  void TearDown() override {
    std::memcpy(ActionKeyTable, savedTable, sizeof savedTable);
    ResetActionKeys();
    MouseDeviceState = DIMOUSESTATE2{};
    ConsoleOpen = 0;
  }
  // One poll with these keys held (everything else up).
  static void Poll(std::initializer_list<uint8_t> held, LONG wheel = 0, std::initializer_list<int> buttons = {}) {
    std::memset(KeyboardState, 0, sizeof KeyboardState);
    for (uint8_t k : held) KeyboardState[k] = 0x80;
    MouseDeviceState = DIMOUSESTATE2{};
    MouseDeviceState.lZ = wheel;
    for (int b : buttons) MouseDeviceState.rgbButtons[b] = 0x80;
    UpdateActionKeys();
    UpdateMouseClickFlags();
  }
  uint8_t savedTable[kActionSlotCount];
};

TEST_F(ActionKeys, AKeyMakesOneEdgePerPressInEverySlotBoundToIt) {
  ActionKeyTable[8] = DIK_RETURN;
  ActionKeyTable[40] = DIK_RETURN;
  ActionKeyTable[15] = DIK_R;
  const struct {
    std::initializer_list<uint8_t> held;
    bool edge8, edge40, edge15, down8;
  } polls[] = {
      {{DIK_RETURN}, true, true, false, true},          // pressed: both slots
      {{DIK_RETURN}, false, false, false, true},        // held: no new edge
      {{DIK_RETURN, DIK_R}, false, false, true, true},  // another key meanwhile
      {{}, false, false, false, false},                 // released
      {{DIK_RETURN}, true, true, false, true},          // pressed again
  };
  int n = 0;
  for (const auto& p : polls) {
    SCOPED_TRACE(n++);
    Poll(p.held);
    EXPECT_EQ(IsActionKeyPressed(8), p.edge8);
    EXPECT_EQ(IsActionKeyPressed(40), p.edge40);
    EXPECT_EQ(IsActionKeyPressed(15), p.edge15);
    EXPECT_EQ(IsActionKeyDown(8), p.down8);
  }
}

TEST_F(ActionKeys, MouseAndWheelCodes) {
  ActionKeyTable[6] = kKeyMouse0;
  ActionKeyTable[5] = kKeyMouse1;
  ActionKeyTable[26] = kKeyWheelDown;
  ActionKeyTable[27] = kKeyWheelUp;
  ActionKeyTable[31] = kKeyMouse2;  // the task list's toggle on a button
  const struct {
    LONG wheel;
    std::initializer_list<int> buttons;
    bool pressed6, down6, pressed5, pressed26, pressed27, down27;
    uint8_t shown;
  } polls[] = {
      {0, {0}, true, true, false, false, false, false, 0},
      {0, {0}, false, true, false, false, false, false, 0},     // held: one click only
      {-120, {}, false, false, false, true, false, false, 0},   // wheel back
      {240, {1}, false, false, true, false, true, true, 0},     // wheel forward, right click
      {0, {2}, false, false, false, false, false, false, 1},    // slot 31 acts...
      {0, {2}, false, false, false, false, false, false, 0},    // ...at every held poll
  };
  int n = 0;
  for (const auto& p : polls) {
    SCOPED_TRACE(n++);
    Poll({}, p.wheel, p.buttons);
    EXPECT_EQ(IsActionKeyPressed(6), p.pressed6);
    EXPECT_EQ(IsActionKeyDown(6), p.down6);
    EXPECT_EQ(IsActionKeyPressed(5), p.pressed5);
    EXPECT_EQ(IsActionKeyPressed(26), p.pressed26);
    EXPECT_EQ(IsActionKeyPressed(27), p.pressed27);
    EXPECT_EQ(IsActionKeyDown(27), p.down27);
    EXPECT_EQ(NoteList.shown, p.shown);
  }
}

TEST_F(ActionKeys, FixedSlotsEscapeQuickKeysAndTheConsole) {
  ActionKeyTable[13] = DIK_C;  // rebinding a fixed slot does not last
  ActionKeyTable[8] = DIK_RETURN;
  ActionKeyTable[6] = kKeyMouse0;
  ActionKeyTable[24] = DIK_A;  // quick save always reads F5
  Poll({DIK_ESCAPE});
  EXPECT_EQ(ActionKeyTable[13], DIK_F1);
  EXPECT_EQ(ActionKeyTable[64], DIK_GRAVE);
  EXPECT_EQ(ActionKeyTable[70], 82);
  EXPECT_EQ(ActionKeyTable[83], 74);
  EXPECT_TRUE(IsActionKeyDown(63));
  EXPECT_FALSE(IsActionKeyPressed(63));  // Escape is never an edge
  Poll({DIK_F5});
  EXPECT_TRUE(IsActionKeyDown(24));
  Poll({DIK_A});
  EXPECT_FALSE(IsActionKeyDown(24));

  // The grave key opens the console at its press and closes it at the next.
  Poll({DIK_GRAVE});
  EXPECT_EQ(ConsoleOpen.load(), 1);
  Poll({DIK_GRAVE, DIK_RETURN, DIK_F9}, 120, {0});
  EXPECT_EQ(ConsoleOpen.load(), 1);
  EXPECT_FALSE(IsActionKeyDown(8));       // nothing is down while it is open...
  EXPECT_TRUE(IsActionKeyDown(25));       // ...but quick load
  EXPECT_FALSE(IsActionKeyPressed(8));    // keyboard edges are cleared
  EXPECT_TRUE(IsActionKeyPressed(6));     // mouse clicks still answer
  EXPECT_EQ(FindPressedKeyCode(), 0);
  Poll({});
  Poll({DIK_GRAVE});
  EXPECT_EQ(ConsoleOpen.load(), 0);

  // Slots outside the table answer false.
  EXPECT_FALSE(IsActionKeyDown(-1));
  EXPECT_FALSE(IsActionKeyPressed(128));
}

TEST_F(ActionKeys, FindPressedKeyCodeOrder) {
  const struct {
    std::initializer_list<uint8_t> held;
    LONG wheel;
    std::initializer_list<int> buttons;
    uint8_t expected;
  } cases[] = {
      {{}, 0, {}, 0},
      {{DIK_ESCAPE}, 0, {}, 0},  // not scanned
      {{DIK_SPACE, DIK_A}, 0, {0}, DIK_A},
      {{}, 120, {1}, kKeyMouse1},
      {{}, 120, {}, kKeyWheelUp},
      {{}, -120, {}, kKeyWheelDown},
  };
  for (const auto& c : cases) {
    MouseClickFlags = MouseClickFlagsRecord{};
    Poll(c.held, c.wheel, c.buttons);
    EXPECT_EQ(FindPressedKeyCode(), c.expected);
  }
}

TEST_F(ActionKeys, TheScreenshotKeyAsksTheFrameForACapture) {
  ActionKeyTable[kActionScreenshot] = DIK_INSERT;
  Poll({DIK_INSERT});
  EXPECT_EQ(ScreenshotActionPressed.load(), 1);
  ScreenshotActionPressed = 0;
  Poll({DIK_INSERT});  // held: no second request
  EXPECT_EQ(ScreenshotActionPressed.load(), 0);
}

TEST(ActionKeyNames, SlotsAndNames) {
  const struct {
    const char* name;
    int slot;
  } cases[] = {{"screenshoot", 12}, {"jump", 5}, {"jump ", 128}, {"Jump", 128}, {"prevSubject", 86}, {"", 128}};
  for (const auto& c : cases) EXPECT_EQ(ActionNameToSlot(c.name), c.slot) << c.name;
  EXPECT_EQ(ActionSlotName(50), "PDA");
  EXPECT_EQ(ActionSlotName(9), "");
}

TEST(TaskList, AddClearAndSelect) {
  NoteList = NoteListRecord{};
  AddNote(7, 0, 1);
  AddNote(7, 0, 1);  // already listed
  AddNote(9, 0, 1);
  EXPECT_EQ(NoteList.count, 2);
  ClearNoteList();
  AddNote(7, 0, 1);  // appended behind the removed records
  EXPECT_EQ(NoteList.count, 3);
  EXPECT_EQ(NoteList.notes[2].id, 7);
  NoteList.current = 0;
  SelectNextNote();
  EXPECT_EQ(NoteList.current, 2);
  SelectNextNote();
  EXPECT_EQ(NoteList.current, 0);  // none after it
  SelectPrevNote();
  EXPECT_EQ(NoteList.current, 2);  // none before it: the last one
  NoteList = NoteListRecord{};
  for (int i = 0; i < 300; ++i) AddNote(i, 0, 1);
  EXPECT_EQ(NoteList.count, 255);
  EXPECT_EQ(NoteList.notes[255].id, 299);  // the last record takes every further task
}

// The console key through the input poll the game step runs, then typing a
// command into the console through the window procedure.
TEST(ConsoleKey, OpensAndClosesTheConsoleThroughTheActionKeysAndRunsTypedCommands) {
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2000));
  DInputClearFedState();
  DInputSetForeground(true);
  AppActive = 1;
  ASSERT_EQ(InitDirectInput(window, nullptr), 0);
  ASSERT_EQ(AcquireInputDevices(window), 0);
  Console::ResetTable();
  Console::RegisterAll();
  ConsoleOpen = 0;
  cv::movie = 0;

  PollKeyboardAndMouse();
  EXPECT_EQ(ConsoleOpen.load(), 0);
  DInputFeedKey(DIK_GRAVE, true);
  PollKeyboardAndMouse();
  EXPECT_EQ(ConsoleOpen.load(), 1);
  PollKeyboardAndMouse();  // still held
  EXPECT_EQ(ConsoleOpen.load(), 1);
  DInputFeedKey(DIK_GRAVE, false);
  PollKeyboardAndMouse();

  for (char c : std::string("movie 1")) WindowProc(nullptr, WM_CHAR, static_cast<unsigned char>(c), 0);
  WindowProc(nullptr, WM_CHAR, 13, 0);
  EXPECT_EQ(cv::movie, 1);

  DInputFeedKey(DIK_GRAVE, true);
  PollKeyboardAndMouse();
  EXPECT_EQ(ConsoleOpen.load(), 0);
  DInputFeedKey(DIK_GRAVE, false);
  PollKeyboardAndMouse();
  // Typing with the console closed reaches no command.
  for (char c : std::string("movie 0")) WindowProc(nullptr, WM_CHAR, static_cast<unsigned char>(c), 0);
  WindowProc(nullptr, WM_CHAR, 13, 0);
  EXPECT_EQ(cv::movie, 1);

  cv::movie = 0;
  ReleaseDirectInput();
  DInputClearFedState();
  AppActive = 0;
  Console::ResetTable();
}

}  // namespace

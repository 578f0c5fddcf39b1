// Page screens: full-screen note pages and combination locks opened by level
// trigger actions, drawn from the legacy sprite table while a menu is up.
#pragma once

#include <cstdint>

// Kinds (PageScreen of core/LoopState.h): 0 closed, 1 the note page, 2 and 4
// three-pick locks, 3 the five-pick lock.
constexpr int32_t kPageNote = 1;
constexpr int32_t kPageLockA = 2;
constexpr int32_t kPageLockFive = 3;
constexpr int32_t kPageLockB = 4;

// The locks' combinations (cells 300 and up as the lock pictures number
// them: 3 x 3 for the three-pick locks, 7 x 4 for the five-pick lock) and the
// game variables (GlobalFlags) a match sets to 1.
constexpr uint16_t kPageLockACode[3] = {306, 304, 302};
constexpr uint16_t kPageLockBCode[3] = {300, 308, 304};
constexpr uint16_t kPageLockFiveCode[5] = {303, 309, 315, 321, 305};
constexpr int32_t kPageLockAFlag = 133;
constexpr int32_t kPageLockBFlag = 101;
constexpr int32_t kPageLockFiveFlag = 100;
// Cells of the five-pick lock that finish it instead of being picked.
constexpr uint16_t kPageLockFiveFinish[3] = {320, 326, 327};

// One frame of the open page screen (the menu frame, while PageScreen is set):
// laid out at the first frame after it opened, the page picture drawn from
// interface texture slot 14 (nothing is drawn while the slot is empty; the
// locks take their clicks either way), then the kind's step.
void UpdatePageScreen();
// Closes the page (PageScreen 0), blocks the fire key, releases the page
// texture (interface texture slot 14).
void ClosePageScreen();
// The sprites and rectangles of the current kind; clears the selection.
void LayoutPageScreen();

// The lock's state (tests read it).
struct PageScreenState {
  uint8_t pictureType = 0;
  uint8_t selectionCount = 0;
  uint16_t selection[5] = {0, 0, 0, 0, 0};
  float stripX = 0.0f, stripY = 0.0f;
  uint8_t blink = 0;
  float blinkTime = 0.0f;
};
extern PageScreenState PageScreenLock;

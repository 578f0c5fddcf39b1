// Page screens: full-screen note pages and combination locks opened by level
// trigger actions, drawn from the legacy sprite table while a menu is up.
#pragma once

#include <cstdint>

// One frame of the open page screen (the menu frame, while PageScreen is set).
void UpdatePageScreen();
// Blocks the fire key, releases the page texture (legacy slot 14).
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

// The full-screen page screens that level triggers open (PageScreen, the
// kind: 0 closed, 1 note page, 2 and 4 three-pick locks, 3 five-pick lock).
// A note page is a picture with a bright strip scrolling down over it; a
// lock is a grid of picture cells the player clicks, the picks shown in a
// row above the grid; the right sequence sets the lock's game variable and
// the page closes. Every picture is a region of the texture in HUD texture
// slot 14, laid out on an 800 x 600 screen scaled to the real one.
#pragma once

#include <cstdint>

struct PageScreenState {
  uint8_t pictureType = 0;
  uint8_t selectionCount = 0;
  uint16_t selection[5] = {0, 0, 0, 0, 0};  // chosen cells (300 and up)
  float stripX = 0.0f, stripY = 0.0f;       // the note page's strip
  uint8_t blinkOn = 0;
  float blinkTime = 0.0f;
  int32_t noteVariable = 0;
  int32_t laidOutKind = 0;  // the kind the sprites and rectangles are laid out for
};
extern PageScreenState PageScreenData;

// A screen rectangle of the page layout (pixels; the edges belong to it).
struct PageRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};
// Rectangle `id` of the current layout: cells 300..327, chosen slots 350..354
// (null for another id).
const PageRect* PageScreenRect(int id);

// The HUD texture slot the pages draw from.
constexpr int kPageTextureSlot = 14;
// The game variable each lock sets, and its combination (cells in order).
int32_t PageLockFlag(int32_t kind);

// Sets the sprites and rectangles of the current kind and clears the picks.
void LayoutPageScreen();
// One click of the lock's step at the cursor (x, y) in pixels. (Closing is
// ClosePageScreen, game/Menu.h.)
void PageScreenClick(int x, int y);

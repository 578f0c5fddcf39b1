// Page screens: the note page with its scrolling strip and the combination
// locks, laid out on an 800 x 600 virtual screen from the legacy sprite and
// glyph tables, their pictures in interface texture slot 14.
#include "game/screens/PageScreens.h"

#include "core/ActionKeys.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "device/FrameClock.h"
#include "device/ScreenDraw.h"
#include "game/Interface.h"
#include "game/screens/LegacyScreens.h"
#include "scene/FixedFrame.h"
#include "scripts/ScriptInterface.h"
#include "world/LevelTrigger.h"

// Steps one open page per frame, chosen by the global PageScreen. UpdatePageScreen has
// LayoutPageScreen fill the tables once per opening, draws the background and runs the note step
// or a lock step. The sprite entries hold areas of the page picture and are scaled when drawn,
// while the rectangles are stored in real screen pixels and compared directly with the cursor.
// Lock steps collect picks in PageScreenLock until Finish sets the flag on a match and closes the
// page.
PageScreenState PageScreenLock;

namespace page_screens {

constexpr int kBackgroundSprite = 400;
constexpr int kStripSprite = 401;
// A cell's number serves as its sprite, its click rectangle and its value in the combinations.
// Five-pick cells run up to 327, below the first chosen slot at 350.
constexpr int kFirstCell = 300;
constexpr int kFirstChosenSlot = 350;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kBlinkSeconds = 0.25f;

// The kind the tables were laid out for (0: none since the last close).
int32_t LaidOutKind = 0;

// Gives 1 at a width of 800 and 1.28 at 1024; ScaleY does the same for a height of 600.
float ScaleX() { return ScreenWidth * 0.00125f; }
float ScaleY() { return ScreenHeight * 0.0016666667f; }

bool IsThreePick(int32_t kind) { return kind == kPageLockA || kind == kPageLockB; }

// The slot corners are already in pixels, so only the sprite size is scaled here.
void DrawChosenCells(float sx, float sy) {
  for (int i = 0; i < PageScreenLock.selectionCount; ++i) {
    const LegacyGlyphRect* slot = GetGlyphRect(kFirstChosenSlot + i);
    if (!slot) continue;
    DrawLegacySprite(PageScreenLock.selection[i], static_cast<float>(slot->x1), static_cast<float>(slot->y1),
                     kBlendAlpha, kWhite, sx, sy);
  }
}

bool CursorIn(int cell, float x, float y) {
  const LegacyGlyphRect* r = GetGlyphRect(cell);
  return r && x >= static_cast<float>(r->x1) && x <= static_cast<float>(r->x2) && y >= static_cast<float>(r->y1) &&
         y <= static_cast<float>(r->y2);
}

// Order counts: 306, 304, 302 opens lock A, the same cells reversed do not. Too few picks fail on
// the count.
bool SelectionIs(const uint16_t* code, int count) {
  if (PageScreenLock.selectionCount != count) return false;
  for (int i = 0; i < count; ++i)
    if (PageScreenLock.selection[i] != code[i]) return false;
  return true;
}

// A wrong combination closes the page as well, just without setting the flag.
void Finish(bool matched, int32_t flag) {
  if (matched) SetGlobalFlag(flag, 1);
  PageScreen = 0;
  ClosePageScreen();
}

// Draws the strip at its present place, then moves it down 4 pixels per unit of FrameFactor. The
// layout does not reset the position, so a reopened note continues from there.
void NoteStep(float sx, float sy) {
  PageScreenState& s = PageScreenLock;
  const float now = static_cast<float>(SceneClock.load());
  // A clock that stands before the stored time, as after a restart, sets the stamp anew; otherwise
  // the difference would stay negative until the clock caught up.
  if (now < s.blinkTime) {
    s.blinkTime = now;
  } else if (now - s.blinkTime >= kBlinkSeconds) {
    s.blinkTime = now;
    s.blink = s.blink ? 0 : 1;
  }
  DrawLegacySprite(kStripSprite, s.stripX, s.stripY, kBlendAlpha, kWhite, sx, sy);
  s.stripY += 4.0f * FrameFactor.load();
  // Restarts one strip height (50 virtual pixels) above the top edge, so the strip slides in
  // rather than popping up.
  if (s.stripY > ScreenHeight) s.stripY = -50.0f * sy;
}

// The third pick decides at once, with no confirming click. Chosen cells are drawn before the
// click is handled, so a new pick shows from the next frame and the third is not shown.
void ThreePickStep(int32_t kind, float sx, float sy) {
  DrawChosenCells(sx, sy);
  if (MouseClickFlags.clicked[0]) {
    const float x = MouseCursor[0], y = MouseCursor[1];
    // The count in the loop condition stops picking at three.
    for (int cell = kFirstCell; cell <= kFirstCell + 8 && PageScreenLock.selectionCount < 3; ++cell)
      if (CursorIn(cell, x, y)) PageScreenLock.selection[PageScreenLock.selectionCount++] = uint16_t(cell);
  }
  if (PageScreenLock.selectionCount < 3) return;
  if (kind == kPageLockA)
    Finish(SelectionIs(kPageLockACode, 3), kPageLockAFlag);
  else
    Finish(SelectionIs(kPageLockBCode, 3), kPageLockBFlag);
}

void FivePickStep(float sx, float sy) {
  DrawChosenCells(sx, sy);
  if (!MouseClickFlags.clicked[0]) return;
  const float x = MouseCursor[0], y = MouseCursor[1];
  for (int cell = kFirstCell; cell <= kFirstCell + 27; ++cell) {
    if (!CursorIn(cell, x, y)) continue;
    // Finish cells are tested before picking, so they do not enter the selection. Pressing one
    // with fewer than five picks closes the page unsolved.
    if (cell == kPageLockFiveFinish[0] || cell == kPageLockFiveFinish[1] || cell == kPageLockFiveFinish[2]) {
      Finish(SelectionIs(kPageLockFiveCode, 5), kPageLockFiveFlag);
      return;
    }
    // Further picks after the fifth are ignored; the lock then waits for a finish cell.
    if (PageScreenLock.selectionCount < 5) PageScreenLock.selection[PageScreenLock.selectionCount++] = uint16_t(cell);
  }
}

}  // namespace page_screens

void LayoutPageScreen() {
  const float sx = page_screens::ScaleX(), sy = page_screens::ScaleY();
  const int32_t kind = PageScreen;
  const int page = kLegacyPageSlot;
  SetMenuSprite(400, page, 0, 0, 800, 600);
  // The strip takes the lowest 50 rows of a 1024 high picture, 974 to 1023; the sprites set below
  // all end above it.
  SetMenuSprite(401, page, 0, 974, 800, 50);
  for (int k = 0; k < 4; ++k) {
    SetMenuSprite(402 + 2 * k, page, 0, 600 + 81 * k, 241, 81);
    SetMenuSprite(403 + 2 * k, page, 243, 600 + 75 * k, 362, 75);
  }
  if (kind == kPageLockFive) {
    // Cell sizes are cut to whole pixels before they are multiplied, so neighbours meet without
    // gaps. At 1024 wide, 107 * 1.28 becomes 136: column 0 ends at 169 and column 1 starts there.
    const int cellW = static_cast<int>(107.0f * sx), cellH = static_cast<int>(86.0f * sy);
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 7; ++col) {
        // Row by row, seven to a row: row 1, column 2 is cell 309, at 800 x 600 the rectangle from
        // (240, 312) to (347, 398).
        const int cell = 300 + 7 * row + col;
        SetMenuSprite(cell, page, 107 * col, 600 + 86 * row, 107, 86);
        const float left = 26.0f * sx + static_cast<float>(col * cellW);
        const float top = 226.0f * sy + static_cast<float>(row * cellH);
        SetGlyphRect(cell, static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + cellW),
                     static_cast<int>(top + cellH));
      }
    const int slotW = static_cast<int>(126.0f * sx);
    for (int i = 0; i < 5; ++i) {
      const float left = 92.0f * sx + static_cast<float>(i * slotW);
      SetGlyphRect(350 + i, static_cast<int>(left), static_cast<int>(26.0f * sy), static_cast<int>(left + slotW),
                   static_cast<int>(26.0f * sy + cellH));
    }
  } else if (page_screens::IsThreePick(kind)) {
    const int cellW = static_cast<int>(107.0f * sx), cellH = static_cast<int>(119.0f * sy);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        // Three to a row: row 1, column 1 is cell 304, at 800 x 600 the rectangle from (347, 344)
        // to (454, 463).
        const int cell = 300 + 3 * row + col;
        SetMenuSprite(cell, page, 107 * col, 600 + 119 * row, 107, 119);
        const float left = 240.0f * sx + static_cast<float>(col * cellW);
        const float top = 225.0f * sy + static_cast<float>(row * cellH);
        SetGlyphRect(cell, static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + cellW),
                     static_cast<int>(top + cellH));
      }
    for (int i = 0; i < 3; ++i) {
      const float left = 240.0f * sx + static_cast<float>(i * cellW);
      SetGlyphRect(350 + i, static_cast<int>(left), static_cast<int>(36.0f * sy), static_cast<int>(left + cellW),
                   static_cast<int>(36.0f * sy + cellH));
    }
  }
  PageScreenLock.selectionCount = 0;
  for (uint16_t& cell : PageScreenLock.selection) cell = 0;
  PageScreenLock.pictureType = 0;
  // Remembering the kind keeps UpdatePageScreen from laying out again, which would clear the picks
  // every frame.
  page_screens::LaidOutKind = kind;
}

// Kinds that are not one of the three locks run the note step.
void UpdatePageScreen() {
  const int32_t kind = PageScreen;
  if (kind == 0) return;
  // The page is laid out (and its picks cleared) once per opening.
  if (page_screens::LaidOutKind != kind) LayoutPageScreen();
  const float sx = page_screens::ScaleX(), sy = page_screens::ScaleY();
  DrawLegacySprite(page_screens::kBackgroundSprite, 0.0f, 0.0f, kBlendOpaque, page_screens::kWhite, sx, sy);
  if (page_screens::IsThreePick(kind))
    page_screens::ThreePickStep(kind, sx, sy);
  else if (kind == kPageLockFive)
    page_screens::FivePickStep(sx, sy);
  else
    page_screens::NoteStep(sx, sy);
}

void ClosePageScreen() {
  PageScreen = 0;
  // Without this, reopening the same kind would skip the layout and keep the old picks.
  page_screens::LaidOutKind = 0;
  blockFireKey(true);
  ReleasePageTexture();
}

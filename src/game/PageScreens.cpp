/*
 * Runs the page screens one step a frame: UpdatePageScreen lays the page out when PageScreen
 * changes kind, draws it, then hands a click to PageScreenClick. Cell ids from 300 tie the parts
 * together, as the same id names a sprite, a rectangle and a stored pick, so a pick is drawn and
 * compared without translation. A finished lock sets its game variable if the picks match, zeroes
 * PageScreen and calls ClosePageScreen, which gives up the texture and forces a new layout next
 * time.
 */
#include "game/PageScreens.h"

#include <algorithm>

#include "LUA/SIElementPanel.h"
#include "LUA/SIManager.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "game/Interface.h"
#include "game/Menu.h"
#include "render/FrameClock.h"
#include "render/ScreenDraw.h"
#include "render/TextureTables.h"
#include "world/LevelTrigger.h"

PageScreenState PageScreenData;
int32_t PageMenuState = 0;

namespace {

constexpr int kFirstCell = 300;
constexpr int kFirstChosen = 350;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Cells 300..327 and chosen slots 350..354.
PageRect g_rects[2][28];

PageRect* RectOf(int id) {
  if (id >= kFirstCell && id < kFirstCell + 28) return &g_rects[0][id - kFirstCell];
  if (id >= kFirstChosen && id < kFirstChosen + 5) return &g_rects[1][id - kFirstChosen];
  return nullptr;
}

// The combinations: cells of the lock's picture in the order they open it.
constexpr uint16_t kThreePickA[3] = {300, 304, 308};  // kind 2
// Cells count along the rows from 300. In the 3 x 3 grid 302, 304 and 306 are top right, centre
// and bottom left.
constexpr uint16_t kThreePickB[3] = {302, 304, 306};  // kind 4
constexpr uint16_t kFivePick[5] = {301, 309, 317, 311, 303};  // kind 3
// The five-pick lock's cells that end the entry.
bool FinishCell(int cell) { return cell == 320 || cell == 326 || cell == 327; }

float Sx() { return ScreenWidth * 0.00125f; }
float Sy() { return ScreenHeight * 0.0016666667f; }

bool Inside(const PageRect& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

bool Matches(const uint16_t* combination, int length) {
  if (PageScreenData.selectionCount != length) return false;
  return std::equal(combination, combination + length, PageScreenData.selection);
}

void Finish(bool match) {
  // The variable is looked up while PageScreen still holds the kind; once that is zeroed,
  // PageLockFlag would return -1, which is no index.
  if (match) GlobalFlags[PageLockFlag(PageScreen)] = 1;
  PageScreen = 0;
  ClosePageScreen();
}

IDirect3DTexture9* PageTexture() {
  const int32_t slot = InterfaceTextureIndices[kPageTextureSlot];
  if (slot < 0 || slot >= kModelTextureTableSize) return nullptr;
  return ModelTextureTable[slot].texture;
}

void DrawSprite(IDirect3DTexture9* texture, int id, float x, float y, uint8_t blend) {
  const LegacySprite* s = GetLegacySprite(id);
  if (!texture || !s) return;
  const int source[4] = {s->x, s->y, s->width, s->height};
  DrawScreenImage(texture, x, y, source, blend, 0, kWhite, Sx(), Sy(), 0.0f, 0.0f, 0, 0.0f);
}

void DrawPicks(IDirect3DTexture9* texture) {
  for (int i = 0; i < PageScreenData.selectionCount; ++i) {
    // Not null, because selectionCount stays at 5 or below, matching slots 350..354.
    const PageRect* slot = RectOf(kFirstChosen + i);
    DrawSprite(texture, PageScreenData.selection[i], float(slot->left), float(slot->top), kBlendAlpha);
  }
}

void NotePageStep(IDirect3DTexture9* texture) {
  PageScreenState& p = PageScreenData;
  p.blinkTime += FrameTime.load();
  if (p.blinkTime < 0.0f) p.blinkTime = 0.0f;
  if (p.blinkTime >= 0.25f) {
    p.blinkTime = 0.0f;
    p.blinkOn = !p.blinkOn;
  }
  DrawSprite(texture, 401, p.stripX, p.stripY, kBlendAlpha);
  p.stripY += 4.0f * FrameFactor.load() * Sy();
  // Starts again one strip height (50 units) above the screen, so the strip slides in instead of
  // appearing at the top.
  if (p.stripY > ScreenHeight) p.stripY = -50.0f * Sy();
}

}  // namespace

const PageRect* PageScreenRect(int id) { return RectOf(id); }

int32_t PageLockFlag(int32_t kind) {
  switch (kind) {
    case 2: return 133;
    case 3: return 100;
    case 4: return 101;
    default: return -1;
  }
}

void LayoutPageScreen() {
  PageScreenState& p = PageScreenData;
  p.pictureType = 0;
  p.selectionCount = 0;
  std::fill(std::begin(p.selection), std::end(p.selection), uint16_t(0));
  p.stripX = p.stripY = 0.0f;
  p.laidOutKind = PageScreen;
  for (auto& row : g_rects) std::fill(std::begin(row), std::end(row), PageRect());
  const int page = kPageTextureSlot;
  SetMenuSprite(400, page, 0, 0, 800, 600);
  SetMenuSprite(401, page, 0, 974, 800, 50);
  for (int k = 0; k < 4; ++k) {
    SetMenuSprite(402 + 2 * k, page, 0, 600 + 81 * k, 241, 81);
    SetMenuSprite(403 + 2 * k, page, 243, 600 + 75 * k, 362, 75);
  }
  const float sx = Sx(), sy = Sy();
  // The grid: 4 x 7 cells of 107 x 86 for the five-pick lock, 3 x 3 of
  // 107 x 119 for the three-pick locks; the picks' row above it.
  const bool five = PageScreen == 3;
  const int columns = five ? 7 : 3, rows = five ? 4 : 3, cellH = five ? 86 : 119;
  const float gridX = five ? 26.0f : 240.0f, gridY = five ? 226.0f : 225.0f;
  // Rounded down once and then multiplied, so neighbours share an exact edge without gaps. At 1024
  // x 768 a cell is 136 wide (107 * 1.28 = 136.96), and the five-pick columns start at 33, 169,
  // 305 and so on.
  const int w = int(107 * sx), h = int(cellH * sy);
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < columns; ++col) {
      const int cell = columns * row + col;
      SetMenuSprite(kFirstCell + cell, page, 107 * col, 600 + cellH * row, 107, cellH);
      PageRect& r = *RectOf(kFirstCell + cell);
      r.left = int(gridX * sx) + col * w;
      r.right = r.left + w;
      r.top = int(gridY * sy) + row * h;
      r.bottom = int(gridY * sy + float(row * h) + float(h));
    }
  }
  const int picks = five ? 5 : 3;
  const float pickX = five ? 92.0f : 240.0f, pickY = five ? 26.0f : 36.0f;
  const int pickW = five ? int(126 * sx) : w;
  for (int i = 0; i < picks; ++i) {
    PageRect& r = *RectOf(kFirstChosen + i);
    r.left = int(pickX * sx) + i * pickW;
    r.right = r.left + pickW;
    r.top = int(pickY * sy);
    r.bottom = int(pickY * sy + float(h));
  }
  // Ids 328..349 have no rectangle and are skipped. Cells the current lock lacks go out as empty
  // rectangles, replacing those of a larger grid laid out before.
  for (int id = kFirstCell; id < kFirstChosen + 5; ++id)
    if (const PageRect* r = RectOf(id)) SetGlyphRect(id, r->left, r->top, r->right, r->bottom);
}

// Needs the rectangles of LayoutPageScreen. A wrong entry closes the page just like a right one;
// only the game variable differs.
void PageScreenClick(int x, int y) {
  PageScreenState& p = PageScreenData;
  const int kind = PageScreen;
  if (kind == 2 || kind == 4) {
    // Every cell under the cursor is picked in cell order (a shared edge
    // belongs to both); the third pick closes the lock, matched or not.
    for (int cell = kFirstCell; cell < kFirstCell + 9 && p.selectionCount < 3; ++cell)
      if (Inside(*RectOf(cell), x, y)) p.selection[p.selectionCount++] = uint16_t(cell);
    if (p.selectionCount >= 3) Finish(Matches(kind == 2 ? kThreePickA : kThreePickB, 3));
    return;
  }
  if (kind != 3) return;
  // A sixth pick is ignored, and the entry waits for a finish cell. Finish cells are not stored,
  // so all five picks must be made before one is clicked; with fewer, Matches fails on the count.
  for (int cell = kFirstCell; cell < kFirstCell + 28; ++cell) {
    if (!Inside(*RectOf(cell), x, y)) continue;
    if (FinishCell(cell)) {
      Finish(Matches(kFivePick, 5));
      return;
    }
    if (p.selectionCount < 5) p.selection[p.selectionCount++] = uint16_t(cell);
  }
}

void UpdatePageScreen() {
  if (PageScreen == 0) return;
  if (PageScreenData.laidOutKind != PageScreen) LayoutPageScreen();
  // Without a page picture in its slot nothing is drawn; the lock still
  // takes its clicks.
  IDirect3DTexture9* texture = PageTexture();
  DrawSprite(texture, 400, 0.0f, 0.0f, kBlendOpaque);
  const int kind = PageScreen;
  if (kind == 1) {
    NotePageStep(texture);
    return;
  }
  DrawPicks(texture);
  // Handled after the drawing, since a completed lock gives the texture up in ClosePageScreen. A
  // new pick therefore shows from the next frame on.
  if (MouseState.b1Click) PageScreenClick(int(MouseState.posX), int(MouseState.posY));
}

// Leaves PageScreen alone: the caller has to zero it, as Finish does, or the next UpdatePageScreen
// lays the page out again.
void ClosePageScreen() {
  FireKeyBlocked = true;
  int32_t& slot = InterfaceTextureIndices[kPageTextureSlot];
  if (slot >= 0) ReleaseModelTexture(slot);
  // Marks the slot empty, so a second close releases nothing and PageTexture returns null.
  slot = -1;
  // The next opening lays its page out afresh.
  PageScreenData.laidOutKind = 0;
}

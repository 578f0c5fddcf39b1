// The sprite menu's save and load pages: fourteen slot rows with their
// captions, the selected slot's preview and save time, the load or save
// button and the back button, on the 1024 x 768 virtual screen.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "base/files/FileSystem.h"
#include "base/log/LogMgr.h"
#include "core/ActionKeys.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "core/TextTables.h"
#include "device/FrameClock.h"
#include "device/ScreenDraw.h"
#include "game/menu/SpriteMenu.h"
#include "game/save/SaveSlots.h"
#include "game/save/SlotHeader.h"
#include "game/screens/LegacyScreens.h"
#include "scene/FixedFrame.h"
#include "world/LevelLoadEntry.h"

// Runs the sprite menu's save and load pages as one page, with MenuState deciding which of the two
// is shown and what its action button does. Every frame lays the page out if it is stale, draws it
// from the shared layout, then handles a click against that same layout. The stale flag starts set
// and is set again while the menu is in another state, so captions and save time are read from
// disk on opening and not at every frame. Loading and saving both go through the working slot, and
// they leave the page by changing MenuState.
bool SaveLoadPageStale = true;
int32_t SaveLoadSelectedSlot = 1;
SaveLoadPage SaveLoadLayout{};

namespace sprite_save_load {

constexpr float kRowTop = 96.0f;
constexpr float kRowStep = 32.0f;
// A row is one unit lower than the step, so rows never overlap although their edges count as
// inside: row 1 covers y 96 to 127 and row 2 starts at 128.
constexpr float kRowLeft = 420.0f;
constexpr float kRowWidth = 192.0f;
constexpr float kRowHeight = 31.0f;
constexpr uint32_t kSelectedColour = 0xFFFF0000u;
constexpr uint32_t kCaptionColour = 0xFFFFCB4Au;
// The preview's rectangle and the save time's place.
constexpr SaveLoadRect kPreview = {10.0f, 172.0f, 380.0f, 450.0f};
constexpr float kTimeX = 20.0f, kTimeY = 480.0f;
// The page's sprites: its plate, the titles of the save and the load page,
// a row's button (normal, under the mouse, selected), the action (load or
// save) button and the back button.
constexpr int kPlateSprite = 200;
constexpr int kSaveTitleSprite = 201;
constexpr int kLoadTitleSprite = 202;
constexpr int kRowSprites[3] = {203, 204, 205};
constexpr int kActionSprite = 406;
constexpr int kBackSprite = 407;

bool Inside(const SaveLoadRect& r, float x, float y) { return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2; }

// The slot header's modification time as "h:m:s d.m.yyyy"; empty without one.
std::u16string SaveTimeText(int32_t slot) {
  if (!SaveSlotHasHeader(slot)) return {};
  const std::string path = SaveSlotHeaderPath(slot);
  struct stat info {};
  if (stat(ResolveDiskPath(path).c_str(), &info) != 0) {
    ENGINE_LOG(3, "menu: save time of %s unreadable", path.c_str());
    return {};
  }
  std::tm local{};
  const time_t when = info.st_mtime;
  if (!localtime_r(&when, &local)) return {};
  char text[64];
  // tm_mon counts from 0 and tm_year from 1900, hence the two additions. Nothing is zero-padded:
  // five past nine and seven seconds on 3 February 2024 gives "9:5:7 3.2.2024".
  std::snprintf(text, sizeof text, "%d:%d:%d %d.%d.%d", local.tm_hour, local.tm_min, local.tm_sec, local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900);
  // The text holds only ASCII characters, so widening it char by char gives valid UTF-16.
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

float ScaleX() { return ScreenWidth / 1024.0f; }
float ScaleY() { return ScreenHeight / 768.0f; }

void DrawSprite(int id, float x, float y) {
  DrawLegacySprite(id, x * ScaleX(), y * ScaleY(), kBlendAlpha, 0xFFFFFFFFu, ScaleX(), ScaleY());
}

void DrawPreview() {
  IDirect3DTexture9* preview = SaveScreenshotTexture();
  if (!preview) return;
  const int source[4] = {0, 0, 512, 512};
  // The scale that fits the 512-texel source into the preview rectangle: 370 / 512 across and 278
  // / 512 down, so the picture is not scaled evenly.
  const float w = (kPreview.x2 - kPreview.x1) / 512.0f, h = (kPreview.y2 - kPreview.y1) / 512.0f;
  DrawScreenImage(preview, kPreview.x1 * ScaleX(), kPreview.y1 * ScaleY(), source, kBlendOpaque, 0, 0xFFFFFFFFu,
                  w * ScaleX(), h * ScaleY(), 0.0f, 0.0f, 0, 0.0f);
}

}  // namespace sprite_save_load

void BuildSaveLoadPage() {
  using namespace sprite_save_load;
  // The slot is a global that other code can write, and it is used below as a slot number, so a
  // value outside 1..14 falls back to 1.
  if (SaveLoadSelectedSlot < 1 || SaveLoadSelectedSlot > kSaveLoadRows) SaveLoadSelectedSlot = 1;
  for (int n = 1; n <= kSaveLoadRows; ++n) {
    const float top = kRowTop + kRowStep * static_cast<float>(n - 1);
    SaveLoadLayout.rows[n - 1] = {kRowLeft, top, kRowLeft + kRowWidth, top + kRowHeight};
    SaveLoadLayout.captions[n - 1] = GetTextLineString("txt/system.txt", SaveSlotHasHeader(n) ? 202 + n : 218);
  }
  SaveLoadLayout.action = {454.0f, 624.0f, 633.0f, 686.0f};
  SaveLoadLayout.back = {634.0f, 624.0f, 801.0f, 686.0f};
  SaveLoadLayout.timeText = SaveTimeText(SaveLoadSelectedSlot);
  SaveLoadPageStale = false;
}

// Needs a layout built by BuildSaveLoadPage: before that the rectangles are all zero, and the
// point (0, 0) would count as row 1.
int SaveLoadRowAt(float x, float y) {
  for (int n = 1; n <= kSaveLoadRows; ++n)
    if (sprite_save_load::Inside(SaveLoadLayout.rows[n - 1], x, y)) return n;
  return 0;
}

// Refreshes only what depends on the selection, the preview and the time text; the captions stay
// as they were built. A slot out of range changes nothing.
void SelectSaveLoadSlot(int32_t slot) {
  if (slot < 1 || slot > kSaveLoadRows) return;
  SaveLoadSelectedSlot = slot;
  LoadSaveScreenshot(slot);
  SaveLoadLayout.timeText = sprite_save_load::SaveTimeText(slot);
  ENGINE_LOG(2, "menu: sprite slot %d selected", slot);
}

bool LoadSelectedSpriteSlot() {
  const int32_t slot = SaveLoadSelectedSlot;
  // Checked before the working slot is touched, so choosing an empty slot leaves the working
  // slot's contents alone.
  if (!SaveSlotHasHeader(slot)) {
    ENGINE_LOG(2, "menu: sprite slot %d holds no saved game", slot);
    MenuState = 1;
    return false;
  }
  // DeleteSavedGame takes no slot, so the current slot is set first. The chosen slot is then
  // copied into the working slot, and the game is loaded from that copy.
  CurrentSaveSlot = kWorkingSlot;
  DeleteSavedGame();
  // A failed copy is only logged here; whether the load goes on is decided by the header check
  // below.
  if (!CopySaveSlot(kWorkingSlot, slot)) ENGINE_LOG(3, "menu: copying saved slot %d failed", slot);
  AutosaveTime = 0.0;
  // A header that is refused requests no level: the menu stays, rather than
  // resuming a game that is not there.
  if (!LoadGameHeader(kWorkingSlot)) {
    ENGINE_LOG(3, "menu: saved game %s does not load", SaveSlotHeaderPath(slot).c_str());
    MenuState = 1;
    return false;
  }
  ENGINE_LOG(2, "menu: sprite loading slot %d", slot);
  MenuState = 0;
  ReleaseSpriteMenuTextures();
  return true;
}

bool SaveSelectedSpriteSlot() {
  const int32_t slot = SaveLoadSelectedSlot;
  // Rows 13 and 14 can be loaded but not saved to. This return leaves MenuState alone, so the page
  // stays open, unlike the refusal below, which goes back to the main page.
  if (slot < 1 || slot > 12) return false;
  bool saved = false;
  if (CurrentSlotHeader.savingForbidden || !LevelLoaded.load()) {
    ENGINE_LOG(2, "menu: saving sprite slot %d refused", slot);
  } else {
    // The new save is made beside the slot and swapped in whole, so a
    // failed save leaves the slot's previous game.
    CurrentSaveSlot = slot;
    saved = SaveNewGame(slot, kWorkingSlot);
    ENGINE_LOG(saved ? 2 : 3, saved ? "menu: sprite saved slot %d" : "menu: saving sprite slot %d failed", slot);
  }
  // Reached after a refused, failed or successful save alike, so the current slot never stays on
  // the chosen one.
  CurrentSaveSlot = kWorkingSlot;
  SaveLoadPageStale = true;
  MenuState = 1;
  return saved;
}

void RunSaveLoadMenu() {
  using namespace sprite_save_load;
  const bool savePage = MenuState.load() == 2;
  if (SaveLoadPageStale) {
    BuildSaveLoadPage();
    ENGINE_LOG(2, "menu: sprite %s page shown", savePage ? "save" : "load");
  }
  const float sx = ScaleX(), sy = ScaleY();
  // The layout is in virtual units, so the cursor is scaled back to them: on a screen 2048 pixels
  // wide, x 1000 becomes 500, which lies within the rows' 420 to 612.
  const float cx = MouseCursor[0] / sx, cy = MouseCursor[1] / sy;
  DrawLegacySprite(kPlateSprite, 0.0f, 0.0f, kBlendOpaque, 0xFFFFFFFFu, sx, sy);
  DrawSprite(savePage ? kSaveTitleSprite : kLoadTitleSprite, 0.0f, 24.0f);
  const int hovered = SaveLoadRowAt(cx, cy);
  for (int n = 1; n <= kSaveLoadRows; ++n) {
    const SaveLoadRect& r = SaveLoadLayout.rows[n - 1];
    const bool selected = n == SaveLoadSelectedSlot;
    // Selection wins over hover. With no row under the cursor hovered is 0, which matches no n.
    DrawSprite(kRowSprites[selected ? 2 : (n == hovered ? 1 : 0)], r.x1, r.y1);
    // The position stays in virtual units, since DrawLegacyMenuText does its own scaling.
    DrawLegacyMenuText(SaveLoadLayout.captions[n - 1].c_str(), r.x1 + 12.0f, r.y1 + 4.0f,
                       selected ? kSelectedColour : kCaptionColour);
  }
  if (!SaveLoadLayout.timeText.empty())
    DrawLegacyMenuText(SaveLoadLayout.timeText.c_str(), kTimeX, kTimeY, kCaptionColour);
  DrawPreview();
  DrawSprite(kActionSprite, SaveLoadLayout.action.x1, SaveLoadLayout.action.y1);
  DrawSprite(kBackSprite, SaveLoadLayout.back.x1, SaveLoadLayout.back.y1);

  // Clicks are handled after drawing because an action may release the menu's textures or change
  // MenuState. A newly selected row is therefore highlighted from the next frame on.
  if (!MouseClickFlags.clicked[0]) return;
  if (hovered > 0) {
    SelectSaveLoadSlot(hovered);
  } else if (Inside(SaveLoadLayout.action, cx, cy)) {
    if (savePage)
      SaveSelectedSpriteSlot();
    else
      LoadSelectedSpriteSlot();
  } else if (Inside(SaveLoadLayout.back, cx, cy)) {
    ENGINE_LOG(2, "menu: sprite page back to the main menu");
    MenuState = 1;
  }
}

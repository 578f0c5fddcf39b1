/*
 * Runs the page on which a save slot is picked and then loaded or written. A stale page is first
 * rebuilt from the slot headers, which sets the captions, buttons and saved time; each frame then
 * draws that state and acts on at most one click. Loading and saving both work on the slot
 * LegacySaveSlot returns. Leaving the page marks it stale, so the next visit reads the slots
 * again.
 */
#include "game/SaveLoadPage.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "LUA/LogMgr.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "game/ActionKeys.h"
#include "game/LegacyScreens.h"
#include "game/Menu.h"
#include "game/TextTables.h"
#include "game/save/SaveSlots.h"
#include "render/FixedFrame.h"
#include "render/FrameClock.h"
#include "sound/SoundSets.h"
#include "sound/SoundStreams.h"

MenuButton SaveLoadButtons[kMenuButtonCount];

namespace {

// Rows count from 1, so entry 0 of `filled` and `captions` stays unused.
SaveLoadPageState g_page;

// Layout on the 1024 x 768 virtual screen.
constexpr float kRowX = 600.0f, kRowTop = 96.0f, kRowStep = 32.0f;
// One unit less than the row step, which leaves a gap between neighbouring rows.
constexpr float kRowWidth = 192.0f, kRowHeight = 31.0f;
constexpr float kCaptionInsetX = 12.0f, kCaptionInsetY = 6.0f;
constexpr float kPreview[4] = {10.0f, 172.0f, 380.0f, 450.0f};
constexpr float kSavedAtX = 20.0f, kSavedAtY = 480.0f;
// The two buttons stand where the page picture has their plates.
constexpr float kActionX = 454.0f, kBackX = 634.0f, kButtonsY = 624.0f;
constexpr int kActionWidth = 180, kBackWidth = 168, kButtonHeight = 63;
constexpr uint32_t kCaptionColour = 0xFFFFCB4Au, kSelectedColour = 0xFFFF0000u;
constexpr uint32_t kDimColour = 0xFF909090u, kLitColour = 0xFFFFFFFFu;

// Sprites of the page (set with the menu's sprites).
constexpr int kBackgroundSprite = 200;
constexpr int kLoadBandSprite = 201, kSaveBandSprite = 202;
constexpr int kRowSprite = 203, kRowHoverSprite = 204, kRowSelectedSprite = 205;
constexpr int kActionSprite = 406, kBackSprite = 407;

// The time is the modification time of the slot's header file, in local time; a missing path or
// file gives an empty text, and the page then draws none.
std::string SavedAtText(int32_t slot) {
  struct stat info {};
  const std::string path = SaveSlotHeaderPath(slot);
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return {};
  std::tm local{};
  const time_t when = info.st_mtime;
  if (!localtime_r(&when, &local)) return {};
  char text[64];
  // Numbers are not padded: five past nine on 1 February 2024 reads "9:5:0 1.2.2024". tm_mon
  // counts from 0 and tm_year from 1900, hence the additions.
  std::snprintf(text, sizeof text, "%d:%d:%d %d.%d.%d", local.tm_hour, local.tm_min, local.tm_sec, local.tm_mday,
                local.tm_mon + 1, local.tm_year + 1900);
  return text;
}

bool Clicked(const MenuButton& b) { return b.IsMouseOver() && MouseClickFlags.clicked[0]; }

// Every way off the page passes through here, except a load started from the sprite menu and the
// refusal of a slot that cannot be written.
void BackToMainMenu() {
  MenuState = 1;
  g_page.stale = true;
  ENGINE_LOG(1, "sprite menu: back to the main menu");
  // Opened from the front-end menu: its main page comes back.
  if (!SpriteMenuRuns())
    if (MenuManager* menu = MenuEventTarget()) menu->ShowMainPage();
}

}  // namespace

const SaveLoadPageState& GetSaveLoadPage() { return g_page; }

void MarkSaveLoadPageStale() { g_page.stale = true; }

void SelectSaveSlot(int32_t slot) {
  LoadSaveScreenshot(slot);
  // The range is tested before `filled` is indexed. `filled` must already be up to date, or a
  // slot's time would be missing or shown for an empty one.
  g_page.savedAt = slot >= 1 && slot <= kSaveLoadRows && g_page.filled[slot] ? SavedAtText(slot) : std::string();
}

void BuildSaveLoadPage() {
  for (MenuButton& b : SaveLoadButtons) b = MenuButton{};
  for (int n = 1; n <= kSaveLoadRows; ++n) {
    // Only a valid header counts as filled. Slot 1 then takes text entry 203 and slot 14 entry
    // 216; any other state takes 218.
    g_page.filled[n] = CheckSaveSlotHeader(n) == SlotHeaderState::kValid;
    g_page.captions[n] = BitmapFontText(GetTextLineString("txt/system.txt", g_page.filled[n] ? 202 + n : 218));
    // Row 1 starts at 96 and row 14 at 96 + 32 * 13 = 512.
    const float y = kRowTop + kRowStep * float(n - 1);
    const int rect[4] = {int(kRowX), int(y), int(kRowX + kRowWidth), int(y + kRowHeight)};
    MenuButton& row = SaveLoadButtons[n];
    row.Init(rect, kRowX, y, kRowX, kRowX, kRowSprite, kRowHoverSprite, false);
    row.blend = 1;
  }
  struct Plate {
    int index;
    float x;
    int sprite, width;
  };
  for (const Plate& p : {Plate{kSaveLoadActionButton, kActionX, kActionSprite, kActionWidth},
                         Plate{kSaveLoadBackButton, kBackX, kBackSprite, kBackWidth}}) {
    const int rect[4] = {int(p.x), int(kButtonsY), int(p.x) + p.width, int(kButtonsY) + kButtonHeight};
    // The same sprite serves both states, because these two buttons show the mouse by their
    // colour, set in RunSaveLoadMenu.
    SaveLoadButtons[p.index].Init(rect, p.x, kButtonsY, p.x, p.x, p.sprite, p.sprite, false);
    SaveLoadButtons[p.index].blend = 1;
  }
  // Has to follow the row loop, as it reads the `filled` flags set there.
  SelectSaveSlot(LegacySaveSlot());
  g_page.stale = false;
  int filled = 0;
  for (int n = 1; n <= kSaveLoadRows; ++n) filled += g_page.filled[n] ? 1 : 0;
  ENGINE_LOG(1, "sprite menu: %s page, %d of %d slots hold a saved game", MenuState.load() == 2 ? "save" : "load",
             filled, kSaveLoadRows);
}

// True means different things in the two menus: from the front-end menu the load is only requested
// and runs later, while from the sprite menu LoadSaveSlot has already succeeded.
bool LoadSelectedSaveSlot() {
  const int32_t slot = LegacySaveSlot();
  if (!SpriteMenuRuns()) {
    // The front-end menu asks the frame to load the slot (RunPendingMenuLoad)
    // and shows its main page meanwhile.
    MenuManager* menu = MenuEventTarget();
    // The slot is checked now because the load itself comes later, when this page is gone; a
    // refused slot leaves no request behind.
    const bool requested = menu && SaveSlotLoadable(slot);
    if (requested) {
      menu->loadSlot = slot;
      menu->loadRequested = 1;
      ENGINE_LOG(1, "front-end menu: load of save slot %d requested", static_cast<int>(slot));
    }
    BackToMainMenu();
    return requested;
  }
  if (!LoadSaveSlot(slot)) {
    BackToMainMenu();
    return false;
  }
  ENGINE_LOG(1, "sprite menu: loading save slot %d", static_cast<int>(slot));
  // State 0 closes the menu. Its textures are released, so the main menu is flagged to be built
  // again.
  MenuState = 0;
  ReleaseLegacyMenuTextures();
  MainMenuRebuild = true;
  g_page.stale = true;
  return true;
}

bool SaveIntoSelectedSlot() {
  const int32_t slot = LegacySaveSlot();
  // Slots 13 and 14 are refused with the page left open, whereas forbidden or failed saving goes
  // back to the main menu.
  if (slot < 1 || slot > kLastPlayerSaveSlot) return false;
  bool saved = false;
  if (ResumeBlocked) {
    ENGINE_LOG(3, "sprite menu: saving is forbidden here; slot %d keeps its save", static_cast<int>(slot));
  } else {
    // CurrentSaveSlot names the chosen slot only during these calls and returns to the working
    // slot whether or not the save was written. An early return in between would leave the running
    // game on the player's slot.
    CurrentSaveSlot = slot;
    SaveMusicPosition();
    SaveAmbientStreamPosition();
    saved = SaveNewGame(slot, kWorkingSlot);
    CurrentSaveSlot = kWorkingSlot;
    if (saved) ENGINE_LOG(1, "sprite menu: saved into slot %d", static_cast<int>(slot));
  }
  BackToMainMenu();
  return saved;
}

void RunSaveLoadMenu() {
  if (g_page.stale) BuildSaveLoadPage();
  const bool savePage = MenuState.load() == 2;
  DrawLegacySpriteFullScreen(kBackgroundSprite, 0);
  // Factors from the virtual screen to pixels: a width of 1280 gives sx = 1.25.
  const float sx = ScreenWidth / 1024.0f, sy = ScreenHeight / 768.0f;
  DrawLegacySprite(savePage ? kSaveBandSprite : kLoadBandSprite, 0.0f, 24.0f * sy, 1, 0xFFFFFFFFu, sx, sy);

  // A click is only noted while the rows are drawn and handled at the end, so the whole frame
  // shows one selection. Rows count from 1, so 0 means no click.
  int clickedRow = 0;
  for (int n = 1; n <= kSaveLoadRows; ++n) {
    MenuButton& row = SaveLoadButtons[n];
    const bool selected = n == LegacySaveSlot();
    row.normalSprite = selected ? kRowSelectedSprite : kRowSprite;
    // The selected row is never highlighted, so it keeps its own sprite under the mouse.
    row.highlighted = !selected && row.IsMouseOver();
    row.Update();
    // Dividing by sy brings row.y back to virtual units, in which the x position is already given.
    DrawBitmapText(g_page.captions[n].c_str(), kRowX + kCaptionInsetX, row.y / sy + kCaptionInsetY, 1.0f, 1.0f,
                   selected ? kSelectedColour : kCaptionColour);
    if (Clicked(row)) clickedRow = n;
  }
  DrawSaveScreenshot(kPreview[0], kPreview[1], kPreview[2], kPreview[3]);
  if (!g_page.savedAt.empty()) DrawBitmapText(g_page.savedAt.c_str(), kSavedAtX, kSavedAtY, 1.0f, 1.0f, kCaptionColour);
  // The plates are drawn dimmed over the picture's own and light up (the
  // picture shows through) under the mouse; the save page's button stays
  // dimmed on a slot it does not write.
  MenuButton& action = SaveLoadButtons[kSaveLoadActionButton];
  MenuButton& back = SaveLoadButtons[kSaveLoadBackButton];
  // The load page may use all fourteen rows; on the save page rows 13 and 14 keep the button
  // dimmed. A click there still reaches SaveIntoSelectedSlot, which does the refusing.
  const bool writable = !savePage || (LegacySaveSlot() >= 1 && LegacySaveSlot() <= kLastPlayerSaveSlot);
  action.colour = writable && action.IsMouseOver() ? kLitColour : kDimColour;
  back.colour = back.IsMouseOver() ? kLitColour : kDimColour;
  action.Update();
  back.Update();

  // One branch at most runs per frame, with a row before the action button and that before the
  // back button.
  if (clickedRow) {
    PlayMenuSound(6);
    SelectSaveSlot(clickedRow);
  } else if (Clicked(action)) {
    PlayMenuSound(8);
    if (savePage)
      SaveIntoSelectedSlot();
    else
      LoadSelectedSaveSlot();
  } else if (Clicked(back)) {
    PlayMenuSound(0);
    BackToMainMenu();
  }
}

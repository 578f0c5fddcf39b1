/*
 * Steps whichever menu is up, once a frame, from MenuStateMachine. MenuState picks the page: 0 is
 * closed, 2 save, 3 load, 5 options, 6 credits, 7 new game, and 4 draws nothing here. On the main
 * menu the buttons slide and draw first, then the hover step reports a clicked row, and
 * ChooseMainMenuEntry acts on it, mostly by writing a new MenuState for the next frame. Entries
 * that leave the menu also set MainMenuRebuild, so the buttons slide in from the start when it
 * returns.
 */
#include "game/SpriteMenu.h"

#include <algorithm>

#include "LUA/LogMgr.h"
#include "LUA/SIElementPanel.h"
#include "LUA/SIManager.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "game/ActionKeys.h"
#include "game/CreditsScroller.h"
#include "game/Interface.h"
#include "game/LegacyScreens.h"
#include "game/Menu.h"
#include "game/OptionsPage.h"
#include "game/SaveLoadPage.h"
#include "game/TextTables.h"
#include "persons/ModelTable.h"
#include "render/FixedFrame.h"
#include "render/FrameClock.h"
#include "render/TextureTables.h"
#include "render/Video.h"
#include "sound/SoundSets.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"
#include "world/LevelLoadEntry.h"

MenuButton MainMenuButtons[kMenuButtonCount];
bool MainMenuRebuild = true;

namespace {

// 0 stands both for row 0 and for no row.
int g_lastHovered = 0;
SpriteMenuHooks g_hooks;

// The sprite menu's pictures and sprites, loaded when first needed.
void PrepareLegacyMenu() {
  if (InterfaceTextureIndices[kLegacyButtonsSlot] < 0 && !LegacyMenuSpritesReady()) InitLegacyMenuSprites();
}

}  // namespace

bool GameResumable() { return LevelLoaded.load() != 0 && ResumeBlocked == 0; }

void SetSpriteMenuHooks(const SpriteMenuHooks& hooks) { g_hooks = hooks; }

// --- the sliding button ---

void MenuButton::Init(const int* rect, float startX, float atY, float out, float in, int normal, int high,
                      bool hover) {
  // Positions are turned into pixels once, so a change of screen size needs a new Init. At 1280 x
  // 960 the scale is 1.25: x 690 becomes 862.5, and a hit edge of 590 is cut to 737. speed, blend
  // and slideOut are not touched here; set them after the call.
  scaleX = ScreenWidth / 1024.0f;
  scaleY = ScreenHeight / 768.0f;
  if (rect) {
    hitRect[0] = int(rect[0] * scaleX);
    hitRect[1] = int(rect[1] * scaleY);
    hitRect[2] = int(rect[2] * scaleX);
    hitRect[3] = int(rect[3] * scaleY);
  } else {
    hitRect[0] = hitRect[1] = hitRect[2] = hitRect[3] = 0;
  }
  x = startX * scaleX;
  y = atY * scaleY;
  outX = out * scaleX;
  inX = in * scaleX;
  normalSprite = normal;
  highSprite = high;
  hoverDriven = hover ? 1 : 0;
  enabled = 1;
  textMode = 0;
  text[0] = 0;
  highlighted = 0;
  linked = nullptr;
  colour = 0xFFFFFFFFu;
}

bool MenuButton::IsMouseOver() const {
  const float mx = MouseCursor[0], my = MouseCursor[1];
  return enabled && mx >= hitRect[0] && mx <= hitRect[2] && my >= hitRect[1] && my <= hitRect[3];
}

void MenuButton::Update() {
  if (!enabled) return;
  if (hoverDriven) {
    const float mx = MouseCursor[0], my = MouseCursor[1];
    // The vertical test leaves out the edges, so a cursor exactly on the line between two rows
    // slides in neither hover bar.
    const bool inside = mx >= hitRect[0] && mx <= hitRect[2] && my > hitRect[1] && my < hitRect[3];
    slideOut = inside ? 0 : 1;
  }
  // The highlight is taken away each frame and given back only once this bar is fully in, so the
  // label stays plain while the bar is moving.
  if (linked) linked->highlighted = 0;
  const float step = speed * FrameFactor.load();
  if (slideOut) {
    // min and max stop the slide exactly on its target, which is what lets the x == inX comparison
    // below work on floats.
    x = x < outX ? std::min(x + step, outX) : std::max(x - step, outX);
  } else {
    x = x < inX ? std::min(x + step, inX) : std::max(x - step, inX);
    if (x == inX && linked) linked->highlighted = 1;
  }
  if (textMode) {
    char narrow[129] = {};
    int n = 0;
    // The zero-filled array supplies the terminator, and units from 256 up become question marks.
    for (; n < 64 && n < 128 && text[n]; ++n) narrow[n] = text[n] < 256 ? char(text[n]) : '?';
    // Bitmap text is placed in virtual coordinates, so the scale is divided out again; sprites
    // take pixels.
    DrawBitmapText(narrow, x / scaleX, y / scaleY, 1.0f, 1.0f, colour);
  } else {
    DrawLegacySprite(highlighted ? highSprite : normalSprite, x, y, blend, colour, scaleX, scaleY);
  }
}

// --- the main menu ---

void InitMainMenuButtons() {
  for (int i = 0; i < 8; ++i) {
    // Each label has a plain picture (50 + i) and a highlighted one (60 + i) side by side in the
    // sheet, 36 pixels apart by row: row 3 starts at y 112.
    SetMenuSprite(50 + i, kLegacyButtonsSlot, 0, 4 + 36 * i, 254, 26);
    SetMenuSprite(60 + i, kLegacyButtonsSlot, 273, 4 + 36 * i, 254, 26);
  }
  SetMenuSprite(400, kLegacyPictureSlot, 0, 0, 1024, 768);
  SetMenuSprite(206, kLegacyButtonsSlot, 2, 456, 800, 33);
  SetMenuSprite(207, kLegacyButtonsSlot, 2, 496, 800, 33);
  SetMenuSprite(208, kLegacyButtonsSlot, 0, 536, 800, 26);
  SetMenuSprite(209, kLegacyButtonsSlot, 0, 570, 800, 26);
  // Clears all slots, leaving the unused ones disabled so that Update skips them. It also zeroes
  // slideOut, which makes the plain bars and labels slide in.
  for (MenuButton& b : MainMenuButtons) b = MenuButton{};
  for (int i = 0; i < 8; ++i) {
    // Entries 4 and 5 share a row: the multiplayer entry is disabled below.
    const float c = 40.0f * float(i < 5 ? i : i - 1);
    // Rows are 40 units high and touch: row 0 covers y 186 to 226, and row 7, with c = 240, covers
    // 426 to 466.
    const int rect[4] = {590, int(186 + c), 1024, int(226 + c)};
    MenuButton& label = MainMenuButtons[20 + i];
    // Lower labels start further right and arrive later: at a frame factor of 1, row 0 has 334
    // units to go at 30 a step and takes 12 steps, row 7 has 574 and takes 20.
    label.Init(rect, 1024.0f + c, 190.0f + c, 1024.0f, 690.0f, 50 + i, 60 + i, false);
    label.speed = 30.0f * label.scaleX;
    label.blend = 1;
    MenuButton& bar = MainMenuButtons[i];
    bar.Init(rect, 1024.0f, 186.0f + c, 1024.0f, 590.0f, 206, 206, false);
    bar.speed = 50.0f * bar.scaleX;
    bar.blend = 1;
    MenuButton& hover = MainMenuButtons[10 + i];
    hover.Init(rect, 1024.0f, 186.0f + c, 1024.0f, 590.0f, 207, 207, true);
    hover.linked = &label;
    hover.speed = 50.0f * hover.scaleX;
    hover.blend = 1;
  }
  // Disables the bar, hover bar and label of the row, 4, 14 and 24. They lie exactly under those
  // of Continue, and would otherwise be drawn and hovered along with them.
  for (int row : {int(kEntryMultiplayer), 10 + kEntryMultiplayer, 20 + kEntryMultiplayer}) MainMenuButtons[row].enabled = 0;
  MainMenuRebuild = false;
}

int MainMenuHoverStep() {
  int chosen = -1;
  bool any = false;
  for (int i = 0; i < 8; ++i) {
    if (!MainMenuButtons[10 + i].IsMouseOver()) continue;
    any = true;
    if (i != g_lastHovered) {
      g_lastHovered = i;
      PlayMenuSound(6);
    }
    if (MouseClickFlags.clicked[0]) chosen = i;
  }
  if (!any) g_lastHovered = 0;
  return chosen;
}

int LastHoveredMenuEntry() { return g_lastHovered; }

void ChooseMainMenuEntry(int entry) {
  switch (entry) {
    case kEntryNewGame:
      ENGINE_LOG(1, "sprite menu: new game");
      MenuState = 7;
      PrepareNewGamePage();
      MainMenuRebuild = true;
      break;
    case kEntryLoadGame:
      // Refused while a level start is still pending.
      if (LevelStartPending.load()) break;
      // The page loads the current slot's screenshot as it is laid out.
      MarkSaveLoadPageStale();
      MenuState = 3;
      MainMenuRebuild = true;
      break;
    case kEntrySaveGame:
      if (!GameResumable()) break;
      MarkSaveLoadPageStale();
      MenuState = 2;
      MainMenuRebuild = true;
      break;
    case kEntryOptions:
      ENGINE_LOG(1, "sprite menu: options");
      InitOptionsPage();
      MenuState = 5;
      MainMenuRebuild = true;
      LoadKeyTokens("txt/key_tokens.txt");
      break;
    case kEntryMultiplayer:
      LevelLoaded = 0;
      LevelStartPending = 0;
      GetOrLoadModel("models/person/mplayer/spec_otryad/mp_spec_otryad.msh", 0);
      GetOrLoadModel("models/person/mplayer/spec_otryad/mp_kontra.msh", 0);
      MenuState = 4;
      MainMenuRebuild = true;
      break;
    case kEntryContinue:
      if (!GameResumable()) break;
      FireKeyBlocked = true;
      ResumeAllSounds();
      MenuState = 0;
      ReleaseLegacyMenuTextures();
      StopMusic();
      StopAmbientStream();
      MainMenuRebuild = true;
      // Comes last, when MenuState is already 0, so the worker wakes to a closed menu. The hook
      // may be unset.
      if (g_hooks.wakeGameWorker) g_hooks.wakeGameWorker();
      break;
    case kEntryCredits:
      StartCredits();
      MenuState = 6;
      MainMenuRebuild = true;
      break;
    case kEntryExit:
      ENGINE_LOG(1, "sprite menu: exit");
      // Only raises the flag; MenuState stays as it is.
      QuitRequested = 1;
      break;
    default:
      break;
  }
}

bool SpriteMenuRuns() { return cv::gui == 0; }

// The menu step of every frame while a menu is up.
void MenuStateMachine() {
  // A page screen takes precedence over every menu state, even a closed menu.
  if (PageScreen != 0) {
    UpdatePageScreen();
    return;
  }
  if (MenuState.load() == 0 || VideoPlaying.load()) return;
  if (!SpriteMenuRuns()) {
    // The front-end menu's save and load pages are the sprite menu's.
    if (MenuState.load() == 2 || MenuState.load() == 3) {
      PrepareLegacyMenu();
      RunSaveLoadMenu();
      return;
    }
    // The front-end menu: it shows its own pages when it opens (the level
    // named on the command line starts with the menu closed).
    if (ScripInterfaceManager* manager = GetWidgetManager()) manager->Update(FrameTime.load());
    MenuManager* menu = GetMenuManager();
    if (menu->creditsRunning) DrawCredits();
    menu->Update();
    return;
  }
  PrepareLegacyMenu();
  // Read once, so the whole step follows one state even if MenuState changes meanwhile.
  const int32_t state = MenuState.load();
  if (state == 2 || state == 3) {
    RunSaveLoadMenu();
    return;
  }
  // Marked on each frame spent outside the save and load pages, so that the next visit lays them
  // out afresh.
  MarkSaveLoadPageStale();
  if (state == 5) {
    OptionsPageStep();
    return;
  }
  if (state == 4) return;
  if (state == 6) {
    DrawCredits();
    return;
  }
  // Must precede the drawing: the layout also registers sprite 400, the backdrop drawn next.
  if (MainMenuRebuild) InitMainMenuButtons();
  DrawLegacySpriteFullScreen(400, 0);
  if (state == 7) {
    StartNewGameFromSpriteMenu();
    return;
  }
  // Index order matters: hover bars (10-17) set the highlight before their labels (20-27) are
  // drawn, and the labels land on top of the bars.
  for (MenuButton& b : MainMenuButtons) b.Update();
  const int chosen = MainMenuHoverStep();
  if (chosen >= 0) ChooseMainMenuEntry(chosen);
}

void ToForwardSlashes(char* path) {
  if (!path) return;
  for (; *path; ++path)
    if (*path == '\\') *path = '/';
}

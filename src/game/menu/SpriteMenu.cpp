// The menu state machine and the older sprite menu.
#include "game/menu/SpriteMenu.h"

#include <string>

#include "base/files/UserDataFolder.h"
#include "base/log/LogMgr.h"
#include "core/ActionKeys.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "device/Font.h"
#include "device/FrameClock.h"
#include "device/ScreenDraw.h"
#include "device/TextureTables.h"
#include "device/video/Video.h"
#include "game/Interface.h"
#include "game/Menu.h"
#include "game/menu/Credits.h"
#include "game/menu/OptionsPage.h"
#include "game/screens/LegacyScreens.h"
#include "game/screens/PageScreens.h"
#include "persons/models/ModelTable.h"
#include "scripts/interface/SIElementPanel.h"
#include "scripts/interface/SIManager.h"
#include "sound/SoundSets.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelTrigger.h"

// The front-end menu's hook that lets a frame waiting on the game worker go
// on once the menu closes (set at start-up, see game/menu/MenuHooks.h).
namespace menumanager {
extern void (*g_postWorkerSync)();
}

float MenuCursorOffset[2] = {0.0f, 0.0f};
float MenuScreenOffsetX = 0.0f;
float MenuScreenOffsetY = 0.0f;
int32_t PageMenuState = 0;

MenuButton MainMenuButtons[kMenuButtonCount];
bool MainMenuRebuild = true;
bool SpriteMenuNewGame = false;
int32_t SpriteMenuHovered = -1;
void (*SpriteMenuSound)(int id) = PlayMenuSound;

namespace sprite_menu {

// Whether the main page was drawn at the last frame (its row is written
// when it shows again).
bool MainPageShown = false;
// Set once the menu's textures were asked for (cleared when they go).
bool TexturesAsked = false;

void LoadSlot(int slot, const char* file) {
  if (InterfaceTextureIndices[slot] >= 0) return;
  const int32_t index = CreateMdlTexture(file, 0, 0.0f, 1);
  if (index < 0) ENGINE_LOG(3, "menu: sprite menu texture %s does not load", file);
  InterfaceTextureIndices[slot] = index;
}

struct SpriteRect {
  int id, slot, x, y, width, height;
};

// Bars and labels of the main page (texture slot 15) and its picture (slot 3).
constexpr SpriteRect kBarSprites[] = {
    {206, kLegacyOptionsSlot, 2, 456, 800, 33},
    {207, kLegacyOptionsSlot, 2, 496, 800, 33},
    {208, kLegacyOptionsSlot, 0, 536, 800, 26},
    {209, kLegacyOptionsSlot, 0, 570, 800, 26},
    {400, kSpriteMenuPictureSlot, 0, 0, 1024, 768},
};

// The row offset of entry i: entries 4 and 5 share a row.
int RowOffset(int entry) { return entry < 5 ? 40 * entry : 40 * (entry - 1); }

void SetupButton(MenuButton& b, const int32_t* rect, float startX, float y, float inX, int32_t normal,
                 int32_t high, bool hover, float speed) {
  b.Init(rect, startX, y, 1024.0f, inX, normal, high, hover);
  b.speed = speed * b.scaleX;
  b.slideOut = 0;
  b.blend = kBlendAlpha;
}

void DrawMainPage() {
  const float sx = ScreenWidth / 1024.0f, sy = ScreenHeight / 768.0f;
  DrawLegacySprite(400, 0.0f, 0.0f, kBlendOpaque, 0xFFFFFFFFu, sx, sy);
  if (!MainPageShown && MenuState.load() == 1) {
    MainPageShown = true;
    ENGINE_LOG(2, "menu: sprite menu shown");
  }
}

// Play resumes: the menu's textures go, the music stops.
void ResumePlay() {
  FireKeyBlocked = true;
  ResumeAllSounds();
  MenuState = 0;
  ReleaseSpriteMenuTextures();
  StopMusic();
  StopAmbientStream();
  MainMenuRebuild = true;
  if (cv::multicore.load() != 0 && menumanager::g_postWorkerSync) menumanager::g_postWorkerSync();
}

bool GameResumable() { return LevelLoaded.load() != 0 && !ResumeBlocked; }

}  // namespace sprite_menu

void DrawLegacyMenuText(const char16_t* text, float x, float y, uint32_t colour, float width, int align) {
  if (!text || !MainFont) return;
  const float sx = ScreenWidth / 1024.0f;
  const float sy = ScreenHeight / 768.0f;
  float left = x * sx;
  float top = y * sy;
  const float right = (x + width) * sx;
  int kind = 0;
  if (width > 0.0f && align == 1) kind = 1;
  if (width > 0.0f && align == 2) {
    kind = 2;
    left = right;
  }
  MainFont->DrawTextWideInRect(left, &top, colour, text, kind == 1 ? right : ScreenWidth, 0.0f, 0, nullptr, kind);
}

void InitMainMenuButtons() {
  using namespace sprite_menu;
  for (int n = 0; n < 8; ++n) {
    SetMenuSprite(50 + n, kLegacyOptionsSlot, 0, 4 + 36 * n, 254, 26);
    SetMenuSprite(60 + n, kLegacyOptionsSlot, 273, 4 + 36 * n, 254, 26);
  }
  for (const SpriteRect& s : kBarSprites) SetMenuSprite(s.id, s.slot, s.x, s.y, s.width, s.height);
  for (int i = 0; i < 8; ++i) {
    const int c = RowOffset(i);
    const int32_t rect[4] = {590, 186 + c, 1024, 226 + c};
    const float y = static_cast<float>(186 + c);
    MenuButton& bar = MainMenuButtons[i];
    MenuButton& hover = MainMenuButtons[10 + i];
    MenuButton& label = MainMenuButtons[20 + i];
    SetupButton(bar, rect, 1024.0f, y, 590.0f, 206, 206, false, 50.0f);
    SetupButton(hover, rect, 1024.0f, y, 590.0f, 207, 207, true, 50.0f);
    hover.hasLinked = 1;
    hover.linked = &label;
    SetupButton(label, rect, static_cast<float>(1024 + c), static_cast<float>(190 + c), 690.0f, 50 + i, 60 + i,
                false, 30.0f);
  }
  for (int row : {4, 14, 24}) MainMenuButtons[row].enabled = 0;
  MainMenuRebuild = false;
}

void ReleaseSpriteMenuTextures() {
  ReleaseLegacyMenuTextures();
  ReleaseLegacySlot(kSpriteMenuPictureSlot);
  sprite_menu::MainPageShown = false;
  sprite_menu::TexturesAsked = false;
}

void ChooseSpriteMenuEntry(int entry) {
  using namespace sprite_menu;
  switch (entry) {
    case 0:
      MenuState = 7;
      SpriteMenuNewGame = true;
      PrepareNewGamePage();
      MainMenuRebuild = true;
      break;
    case 1:
    case 2:
      if (entry == 1 ? LevelStartPending.load() != 0 : !GameResumable()) {
        ENGINE_LOG(2, "menu: sprite entry %d not open now", entry);
        return;
      }
      LoadSaveScreenshot(SaveLoadSelectedSlot);
      MenuState = entry == 1 ? 3 : 2;
      MainMenuRebuild = true;
      break;
    case 3:
      InitOptionsPage();
      MenuState = 5;
      MainMenuRebuild = true;
      LoadKeyTokens("txt/key_tokens.txt");
      break;
    case 4:
      LevelLoaded = 0;
      LevelStartPending = 0;
      GetOrLoadModel("models/person/mplayer/spec_otryad/mp_spec_otryad.msh", 1);
      GetOrLoadModel("models/person/mplayer/spec_otryad/mp_kontra.msh", 1);
      MenuState = 4;
      MainMenuRebuild = true;
      break;
    case 5:
      if (!GameResumable()) {
        ENGINE_LOG(2, "menu: sprite entry %d not open now", entry);
        return;
      }
      ResumePlay();
      break;
    case 6:
      StartCredits();
      MenuState = 6;
      MainMenuRebuild = true;
      break;
    case 7:
      QuitRequested = 1;
      break;
    default:
      return;
  }
  if (MenuState.load() != 1) MainPageShown = false;
  ENGINE_LOG(2, "menu: sprite entry %d chosen", entry);
}
void ToForwardSlashes(char* path) {
  if (!path) return;
  for (char* c = path; *c; ++c)
    if (*c == '\\') *c = '/';
}
void LoadLegacyMenuTextures() {
  sprite_menu::LoadSlot(kLegacyOptionsSlot, kSpriteMenuTexture);
  sprite_menu::LoadSlot(kSpriteMenuPictureSlot, kSpriteMenuPicture);
  sprite_menu::LoadSlot(kLegacyMenuSlot, kSpriteSaveLoadTexture);
}

namespace sprite_menu {

void SpriteMenuStep() {
  // 4. The menu's sprites and textures, when they are not there.
  // A texture that does not load leaves its slot empty: it is asked for
  // once per opening of the menu, not at every frame.
  if (InterfaceTextureIndices[kLegacyOptionsSlot] < 0 && !TexturesAsked) {
    InitLegacyMenuSprites();
    LoadLegacyMenuTextures();
    TexturesAsked = true;
  }
  const int32_t state = MenuState.load();
  // 5. The save and load pages.
  if (state == 2 || state == 3) {
    MainPageShown = false;
    RunSaveLoadMenu();
    return;
  }
  SaveLoadPageStale = true;
  // 6. Options, the empty multiplayer page, credits.
  if (state == 5) {
    OptionsPageStep();
    return;
  }
  if (state == 4) return;
  if (state == 6) {
    DrawCredits();
    return;
  }
  if (state != 1 && state != 7) return;
  // 7. The main page's picture; the new game.
  if (MainMenuRebuild) InitMainMenuButtons();
  DrawMainPage();
  if (state == 7) {
    StartNewGame();
    ReleaseSpriteMenuTextures();
    return;
  }
  // 8. The buttons slide and are drawn.
  for (MenuButton& button : MainMenuButtons) button.Update();
  // 9. Hover and click on the hover bars.
  int chosen = -1;
  bool anyHovered = false;
  for (int i = 0; i < 8; ++i) {
    if (!MainMenuButtons[10 + i].IsMouseOver()) continue;
    anyHovered = true;
    if (i != SpriteMenuHovered) {
      SpriteMenuHovered = i;
      if (SpriteMenuSound) SpriteMenuSound(6);
    }
    if (MouseClickFlags.clicked[0]) chosen = i;
  }
  if (!anyHovered) SpriteMenuHovered = -1;
  // 10. The chosen entry.
  if (chosen >= 0) ChooseSpriteMenuEntry(chosen);
}

}  // namespace sprite_menu

void MenuStateMachine() {
  // 1. An open page screen takes the frame.
  if (PageScreen != 0) {
    UpdatePageScreen();
    return;
  }
  // 2. In play, or while a video plays, nothing.
  if (MenuState.load() == 0 || VideoPlaying.load()) return;
  // 3. The front-end menu on the widget layer.
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) {
    sprite_menu::SpriteMenuStep();
    return;
  }
  manager->Update(FrameTime.load());
  MenuManager* menu = GetMenuManager();
  // A level named on the command line ("-loadlevel") is played at once: the
  // menu closes by itself when that level has loaded, once.
  static bool directStartServed = false;
  if (LoadLevelFromCommandLine && !directStartServed && MenuState.load() == 1 && !LevelStartPending.load() &&
      LevelLoaded.load() && TriggersEnabled.load()) {
    directStartServed = true;
    menu->Close(false);
    return;
  }
  if (!menu->menuActive) menu->ShowMainPage();
  if (menu->creditsRunning) DrawCredits();
  menu->Update();
}

void ResetMenu() {}

const char* MenuSaveFolderText() {
  static const std::string folder = GetUserDataFolder().empty() ? std::string() : GetUserDataFolder() + "Profile/";
  return folder.c_str();
}

// The key names are read from their text table where they are shown (the
// options page keeps them while it is open): nothing to load ahead.
void LoadKeyTokens(const char*) {}

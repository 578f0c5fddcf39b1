// The menu state machine and the older sprite menu.
#include "game/menu/SpriteMenu.h"

#include <string>

#include "base/files/UserDataFolder.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "device/Font.h"
#include "device/FrameClock.h"
#include "device/video/Video.h"
#include "game/Interface.h"
#include "game/Menu.h"
#include "game/screens/PageScreens.h"
#include "scripts/interface/SIManager.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelTrigger.h"

float MenuCursorOffset[2] = {0.0f, 0.0f};
float MenuScreenOffsetX = 0.0f;
float MenuScreenOffsetY = 0.0f;
int32_t PageMenuState = 0;

MenuButton MainMenuButtons[kMenuButtonCount];
bool MainMenuRebuild = true;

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

void InitMainMenuButtons() {}
void ToForwardSlashes(char* path) {
  if (!path) return;
  for (char* c = path; *c; ++c)
    if (*c == '\\') *c = '/';
}
void LoadLegacyMenuTextures() {}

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
  if (!manager) return;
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
  menu->Update();
}

void ResetMenu() {}

const char* MenuSaveFolderText() {
  static const std::string folder = GetUserDataFolder().empty() ? std::string() : GetUserDataFolder() + "Profile/";
  return folder.c_str();
}

void LoadKeyTokens(const char*) {}

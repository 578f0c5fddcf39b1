#include "game/Interface.h"

#include <string>

#include "scripts/interface/SIManager.h"
#include "game/Menu.h"
#include "base/files/UserDataFolder.h"
#include "device/FrameClock.h"
#include "game/screens/PageScreens.h"
#include "core/Console.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "device/video/Video.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelTrigger.h"

uint8_t MapScreenState = 0;
float MenuCursorOffset[2] = {0.0f, 0.0f};

void DrawMapScreen() {}
void DrawHitDirectionMarkers() {}

namespace {
LegacySprite g_sprites[kLegacySpriteCount];
LegacyGlyphRect g_glyphRects[kLegacyGlyphRectCount];
}  // namespace

void SetMenuSprite(int slot, int page, int left, int top, int width, int height) {
  if (slot < 0 || slot >= kLegacySpriteCount) return;
  g_sprites[slot] = LegacySprite{page, left, top, width, height};
}

const LegacySprite* GetLegacySprite(int id) {
  if (id < 0 || id >= kLegacySpriteCount) return nullptr;
  return &g_sprites[id];
}

void SetGlyphRect(int slot, int left, int top, int right, int bottom) {
  if (slot < 0 || slot >= kLegacyGlyphRectCount) return;
  g_glyphRects[slot] = LegacyGlyphRect{left, top, right, bottom};
}

const LegacyGlyphRect* GetGlyphRect(int id) {
  if (id < 0 || id >= kLegacyGlyphRectCount) return nullptr;
  return &g_glyphRects[id];
}

void SetGameCursor(int, int) {}
void IgnoreFirstInterfaceClick() {}
void DrawMouseCursor(int, int) {}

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

float MenuScreenOffsetX = 0.0f;
float MenuScreenOffsetY = 0.0f;

int32_t PageMenuState = 0;
void LoadKeyTokens(const char*) {}

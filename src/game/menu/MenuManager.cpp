// The front-end menu object (scaffold: the old stand-in's behaviour until the
// menu work fills it in).
#include "game/Menu.h"

#include <cstring>

#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "game/hud/HudMessages.h"
#include "game/menu/ComicsPlayer.h"
#include "platform/win32/process.h"
#include "scene/SceneRender.h"
#include "sound/SoundSets.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"
#include "device/video/Video.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"

const SIColor InterfaceTextColor{255.0f, 101.0f, 24.0f, 0.0f};
const SIColor InterfaceHighlightColor{255.0f, 190.0f, 90.0f, 60.0f};
float BarClickTimer = 0.0f;

namespace {
MenuManager* g_menu = nullptr;
bool g_newGameStarted = false;
}  // namespace

MenuManager* GetMenuManager() {
  if (!g_menu) g_menu = new MenuManager();
  return g_menu;
}
bool MenuManagerExists() { return g_menu != nullptr; }
void DestroyMenuManagerForTests() {
  delete g_menu;
  g_menu = nullptr;
}

MenuManager::MenuManager() {}
MenuManager::~MenuManager() = default;
void MenuManager::Build() {}
void MenuManager::DestroyElements() {}

void EnterMenuFromPlay() {
  LevelStartMinutes = static_cast<float>(timeGetTime()) / 60000.0f;
  CopyFrameToMenuBackground();
  SuspendAllSounds();
  SetAllSoundsVolume(-10000);
  ApplyMenuSoundsVolume();
  MenuManager* menu = GetMenuManager();
  menu->Build();
  menu->ShowMainPage();
  MenuState = 1;
  std::strncpy(MenuMusicName, "music//menu.ogg", sizeof MenuMusicName);
}

void StartEndComics() { ENGINE_LOG(2, "Menu: end comics"); }

void CloseOverlayPage() {}
void CloseMenuTextFile() { std::strcpy(MenuMusicName, "music//menu.ogg"); }
void CloseVolumePage() {}
void ReleaseMenuPicture() {}
void ReleaseMenuPageTextures() {}

void MenuManager::Close(bool) {
  SaveConfig(0);
  menuActive = false;
  MenuState = 0;
  StopMusicAndAmbientStream();
  ResumeAllSounds();
}

void MenuManager::Update() {
  if (MenuState.load() != 1 || LevelStartPending.load() || VideoPlaying.load()) return;
  if (LevelLoaded.load() && TriggersEnabled.load()) {
    Close(false);
    return;
  }
  if (!LevelLoaded.load() && !g_newGameStarted) {
    g_newGameStarted = true;
    ResetHudMessages();
    RequestLevelLoad(" ", 1);
  }
}

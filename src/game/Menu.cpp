#include "game/Menu.h"
#include "core/LoopState.h"

#include <cstring>

#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "core/LevelRequest.h"
#include "device/video/Video.h"
#include "game/hud/HudMessages.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"
#include "world/LevelTrigger.h"
#include "world/LevelLoadEntry.h"
#include "world/TriggerActions.h"


MenuManager* GetMenuManager() {
  static MenuManager menu;
  return &menu;
}

void MenuManager::Build() {}

void MenuManager::ShowMainPage() {
  subPageShown = 0;
  open = 1;
  mainPageShown = 1;
}

void MenuManager::Close(bool) {
  SaveConfig(0);
  open = 0;
  MenuState = 0;
  StopMusicAndAmbientStream();
  ResumeAllSounds();
}

void CloseOverlayPage() {}
void ClosePageScreen() {}
void CloseMenuTextFile() { std::strcpy(MenuMusicName, "music//menu.ogg"); }
void CloseVolumePage() {}
void ReleaseMenuPicture() {}
void ReleaseMenuPageTextures() {}

// The menu has no pages yet, so the menu that is up offers nothing to choose:
// it goes on with what there is. A loaded level is resumed, as the menu's
// resume entry does; without a level, the level named in "startLevel.txt" is
// started once, as its new-game entry does.
void MenuManager::Update() {
  if (MenuState.load() != 1 || LevelStartPending.load() || VideoPlaying.load()) return;
  if (LevelLoaded.load() && TriggersEnabled.load()) {
    Close(false);
    return;
  }
  if (!LevelLoaded.load() && !newGameStarted) {
    newGameStarted = 1;
    ResetHudMessages();
    RequestLevelLoad(" ", 1);
  }
}

#include "game/Menu.h"

#include <cstring>

#include "core/Config.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "sound/Sound.h"

std::atomic<int32_t> MenuState{1};
uint8_t OverlayPageOpen = 0;
int32_t PageScreen = 0;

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
void CloseMenuTextFile() { std::strcpy(CurrentMusicName, "music//menu.ogg"); }
void CloseVolumePage() {}
void ReleaseMenuPicture() {}
void ReleaseMenuPageTextures() {}

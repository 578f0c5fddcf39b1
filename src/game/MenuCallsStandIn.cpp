// The switch from play to the menu, and the menu calls of the in-game
// interface whose pages do not exist yet: each leaves a log row so that a
// run shows where the menu would have gone.
#include <cstring>

#include "base/log/LogMgr.h"
#include "core/LoopState.h"
#include "game/Menu.h"
#include "platform/win32/process.h"
#include "scene/SceneRender.h"
#include "sound/SoundSets.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"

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

void MenuManager::ShowStartGamePage() { ENGINE_LOG(2, "Menu: start game page"); }
void MenuManager::ShowCreditsPage() { ENGINE_LOG(2, "Menu: credits page"); }
int MenuManager::FindLevelIndex(const std::string& levelName) {
  ENGINE_LOG(2, "Menu: no level list to find [%s] in", levelName.c_str());
  return -1;
}
void MenuManager::SelectLevel(int index) { ENGINE_LOG(2, "Menu: select level %d", index); }
void MenuManager::SaveLevelResult(const std::string& levelName, int seconds, int rating, int actionsNeeded,
                                  int actionsDone, int medal) {
  ENGINE_LOG(2, "Menu: level result [%s] time %d rating %d actions %d/%d medal %d", levelName.c_str(), seconds,
             rating, actionsDone, actionsNeeded, medal);
}
void StartEndComics() { ENGINE_LOG(2, "Menu: end comics"); }

#include "render/SceneSetup.h"

#include "core/Console.h"
#include "core/LevelStart.h"
#include "core/WinMain.h"
#include "game/Menu.h"

// The rest of the one-time set-up comes with the renderer; the start mode is
// here already: the main menu, or the level of "startLevel.txt" when the
// command line asked for it.
int App_OneTimeSceneInit() {
  if (!MapBatchMode) {
    MenuState = 1;
    if (LoadLevelFromCommandLine) RequestLevelLoad(" ", 1);
  }
  return 0;
}

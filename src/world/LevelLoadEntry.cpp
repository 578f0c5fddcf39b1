#include "world/LevelLoadEntry.h"

#include <cstring>

#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"

// No level-file key places texts on the loading screen.
std::vector<LevelScreenText> GetLevelScreenTexts() { return {}; }

// The game clock's hour until the game clock is linked in.
int GameClockHour() { return 12; }

std::string GetLevelStartPortalName() {
  return std::string(PendingPortalTargetName, strnlen(PendingPortalTargetName, sizeof PendingPortalTargetName));
}

// Units not built yet: the scene objects' flags, the level counter and the
// level objects' restore fields.
void ResetSceneObjectFlags() {}
void ResetLevelCounter() {}
void ClearNakModelRestoreFields() {}

#include "world/LevelLoadEntry.h"

#include <cmath>
#include <cstring>

#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"

int GameClockHour() {
  const int hour = static_cast<int>(std::floor(GameClock.hour));
  return hour < 0 ? 0 : (hour > 23 ? 23 : hour);
}

std::string GetLevelStartPortalName() {
  return std::string(PendingPortalTargetName, strnlen(PendingPortalTargetName, sizeof PendingPortalTargetName));
}

// Units not built yet: the scene objects' flags, the level counter and the
// level objects' restore fields.
void ResetSceneObjectFlags() {}
void ResetLevelCounter() {}
void ClearNakModelRestoreFields() {}

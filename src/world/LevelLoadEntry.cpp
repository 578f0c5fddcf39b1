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

// Stand-ins: the level start clears the first byte of the scene object
// table's dynamic entries and one word and one byte of every level object
// on a same-level restore, but no table or field for them is laid out yet.
void ResetSceneObjectFlags() {}
void ClearNakModelRestoreFields() {}

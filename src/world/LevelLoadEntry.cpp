#include "world/LevelLoadEntry.h"

#include <cmath>
#include <cstring>

#include "base/log/LogMgr.h"
#include "platform/win32/process.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"

uint32_t LevelPolygonCount = 0;
std::atomic<uint8_t> LevelLoaded{0};
char LoadedLevelName[512] = {};
int g_voices[4] = {-1, -1, -1, -1};

void LogLoadingTime(const char* stepName) {
  auto nowSeconds = [] { return static_cast<double>(timeGetTime()) * 0.001; };
  static double clock = nowSeconds();
  const double elapsed = nowSeconds() - clock;
  clock = nowSeconds();
  LogWrite(2, LogFormat("loading time [%s] is [%f] sec", stepName, elapsed), LogSourceName(__FILE__), __LINE__);
}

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

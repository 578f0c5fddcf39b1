#include "world/LevelLoadEntry.h"

#include "platform/win32/process.h"

std::atomic<int32_t> LoadingProgress{0};

// The level world is not built yet: a load succeeds at once, raising the
// progress counter through its steps as a full load would.
void LoadLevel(const char*, uint8_t) {
  LoadingProgress = 0;
  const int32_t steps[] = {2, 3, 4, 5, 6, 7};
  for (int32_t value : steps) {
    Sleep(1);
    LoadingProgress = value;
  }
}

std::vector<LevelScreenText> GetLevelScreenTexts() { return {}; }
int GameClockHour() { return 12; }
std::string GetLevelStartPortalName() { return std::string(); }
void ResetSceneObjectFlags() {}
void ResetLevelCounter() {}
void ClearNakModelRestoreFields() {}

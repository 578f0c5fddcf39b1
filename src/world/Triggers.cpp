#include "world/Triggers.h"

std::vector<LevelTrigger> LevelTriggers;
std::atomic<uint8_t> TriggersEnabled{0};
CutsceneSkipState CutsceneSkip;
std::atomic<int32_t> CameraPathActive{0};
std::atomic<int32_t> VolumeCameraActive{0};
std::atomic<uint8_t> LevelLoaded{0};

void UpdateTriggers() {}

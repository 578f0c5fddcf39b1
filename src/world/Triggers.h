// Level triggers as the main loop uses them.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

struct LevelTrigger {
  uint8_t running = 0;
  int32_t cursor = 0;
};
// The level's triggers (as many records as the level has).
extern std::vector<LevelTrigger> LevelTriggers;
// Set by the level load; triggers run while it is set.
extern std::atomic<uint8_t> TriggersEnabled;
void UpdateTriggers();

// Camera and cut-scene modes switched by trigger actions.
struct CutsceneSkipState {
  uint8_t armed = 0;
  int32_t targetTrigger = -1;
  int32_t targetSlot = 0;
};
extern CutsceneSkipState CutsceneSkip;
extern std::atomic<int32_t> CameraPathActive;
extern std::atomic<int32_t> VolumeCameraActive;

// Set while a level is loaded.
extern std::atomic<uint8_t> LevelLoaded;

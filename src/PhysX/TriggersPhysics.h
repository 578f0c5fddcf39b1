// Physics-side records that trigger actions switch: level volumes and world
// items. Minimal homes until the physics world owns them.
#pragma once

#include <cstdint>
#include <vector>

struct LevelVolume {
  uint8_t disabled = 0;
  uint8_t enabled = 1;
  int32_t kind = 0;
  float position[3] = {0, 0, 0};
  float boxCentre[3] = {0, 0, 0};
  float halfExtents[3] = {0, 0, 0};
};
extern std::vector<LevelVolume> LevelVolumes;
void propertyZoneEnable(int32_t volume);
void propertyZoneDisable(int32_t volume);

struct WorldItem {
  uint8_t disabled = 0;
  uint8_t taken = 0;
  int32_t tool = 0;
  void* body = nullptr;  // physics body, null when none
};
extern std::vector<WorldItem> WorldItems;
void CreateWorldItemBody(int32_t item, const float scale[3]);

namespace Physics {
void releaseGameDynBodyOf(int32_t item);
}

// The world lights as the material passes read them: the level's light list
// with the per-frame visibility mark of the world pass chain. Minimal home
// until the world lights are built: the list is filled by its users.
#pragma once

#include <cstdint>
#include <vector>

struct WorldLight {
  uint8_t enabled = 1;
  uint8_t visibleThisFrame = 1;  // marked by the world pass chain
  uint8_t kind = 0;              // 0 point
  float position[3] = {0, 0, 0};
  float attenuationStart = 0;
  float attenuationEnd = 0;
  float colour[3] = {0, 0, 0};  // current red, green, blue (0..1)
  float cosOuter = 0;
};
extern std::vector<WorldLight> WorldLightList;

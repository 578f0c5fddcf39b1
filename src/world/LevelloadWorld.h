// Level-world services of units not built yet that the level load calls:
// collision queries, grass placement and level-object motion.
#pragma once

#include <cstdint>

// Moves `out` onto the floor below `point` when one is found.
void PlaceOnTerrain(const float point[3], float out[3]);
void PlaceLevelGrass();
// The level object the hero camera rides, -1 none.
extern int32_t HeroCameraRideObject;

// Level-world services of units not built yet that the level load calls:
// collision queries, grass placement and level-object motion.
#pragma once

#include <cstdint>

#include "world/CollisionQueries.h"  // PlaceOnTerrain

void PlaceLevelGrass();
// The level object the hero camera rides, -1 none.
extern int32_t HeroCameraRideObject;

/*
 * Holds the index of the ridden level object, -1 at first.
 */
#include "world/LevelloadWorld.h"

int32_t HeroCameraRideObject = -1;

void PlaceLevelGrass() {}

#include "world/LevelloadWorld.h"

int32_t HeroCameraRideObject = -1;

void PlaceOnTerrain(const float point[3], float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = point[i];
}
void PlaceLevelGrass() {}

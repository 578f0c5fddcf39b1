#include "PhysX/ScenePhysics.h"

void UpdateLevelVolumes() {}
bool PhysicsEnabled() { return false; }
void PlaceNakModelBoneShapes(int) {}

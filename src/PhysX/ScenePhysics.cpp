#include "PhysX/ScenePhysics.h"

bool PhysicsEnabled() { return false; }
void PlaceNakModelBoneShapes(int) {}

#include "PhysX/LevelPhysics.h"

#include "PhysX/Physics.h"

// No terrain actors until the terrain is built from the level map.
void Physics::buildLevelPhysics(const char*) {}

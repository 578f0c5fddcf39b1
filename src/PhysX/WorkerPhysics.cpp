#include "PhysX/WorkerPhysics.h"

// No physics scene exists yet.
void Physics::update(float) {}

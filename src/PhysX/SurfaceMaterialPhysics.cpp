/*
 * Returns the default friction and restitution without checking the index.
 */
#include "PhysX/SurfaceMaterialPhysics.h"

SurfacePhysicsValues GetSurfacePhysicsValues(int) { return SurfacePhysicsValues(); }

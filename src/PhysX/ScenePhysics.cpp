/*
 * Placing bone shapes has no effect here; nothing moves.
 */
#include "PhysX/ScenePhysics.h"

void PlaceNakModelBoneShapes(int) {}

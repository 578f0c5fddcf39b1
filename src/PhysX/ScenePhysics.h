// Physics services the scene file and the level objects call: the physics
// switch (the physics world's, PhysicsSwitch.h) and the bone-bound shapes.
// Minimal forms until the physics world owns them.
#pragma once

#include <cstdint>

#include "PhysX/PhysicsSwitch.h"

// Moves the level object's bone-bound shapes to its drawn bones.
void PlaceNakModelBoneShapes(int object);

// Physics services the scene file and the level objects call: the physics
// switch and the bone-bound shapes. Minimal forms until the physics world
// exists.
#pragma once

#include <cstdint>

// The physics switch (the physics world is built for the level).
bool PhysicsEnabled();
// Moves the level object's bone-bound shapes to its drawn bones.
void PlaceNakModelBoneShapes(int object);

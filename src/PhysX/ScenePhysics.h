// Physics services the scene file and the level objects call: tools by file
// name, the level volume update, the physics switch and the bone-bound
// shapes. Minimal forms until the physics world exists.
#pragma once

#include <cstdint>

// Recomputes the level volumes' world boxes after they are read.
void UpdateLevelVolumes();
// The physics switch (the physics world is built for the level).
bool PhysicsEnabled();
// Moves the level object's bone-bound shapes to its drawn bones.
void PlaceNakModelBoneShapes(int object);

// Physics services the scene file and the level objects call: tools by file
// name, the level volume update, the physics switch and the bone-bound
// shapes. Minimal forms until the physics world exists. The physics switch
// is the physics world's (PhysicsSwitch.h).
#pragma once

#include <cstdint>

#include "PhysX/PhysicsSwitch.h"

// Loads the tool named by a tool file name (the four digits before the
// extension give the id): the id, 0 or -1.
int LoadToolByFileName(const char* file, int row, int flags);
// Two values of a tool's description that persons copy; false for an
// unknown tool.
bool GetToolPersonValues(int toolId, float values[2]);
// Recomputes the level volumes' world boxes after they are read.
void UpdateLevelVolumes();
// Moves the level object's bone-bound shapes to its drawn bones.
void PlaceNakModelBoneShapes(int object);

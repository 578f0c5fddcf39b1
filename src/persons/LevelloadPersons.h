// Person and model services that the level load calls, until they exist.
#pragma once

#include <cstdint>
#include <vector>

#include "persons/PersonTable.h"  // ReleaseAllPersons
// Reloads the group relation table from the named file.
void LoadGroupRelations(const char* name);

// One collision box of a model: enabled byte, centre, half extents and yaw,
// pitch and roll (radians).
struct ModelCollisionBox {
  uint8_t enabled = 0;
  float centre[3] = {0, 0, 0};
  float halfExtents[3] = {0, 0, 0};
  float yawPitchRoll[3] = {0, 0, 0};
};
// The collision boxes of model `model` (empty when it has none or does not exist).
std::vector<ModelCollisionBox> GetModelCollisionBoxes(int model);
// Stores the model's collision centre and radius in its record.
void SetModelCollisionBounds(int model, const float centre[3], float radius);

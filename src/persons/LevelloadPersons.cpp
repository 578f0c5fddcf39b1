/*
 * Copies collider boxes out of a model record and writes a centre and radius back into it. An
 * unknown model gives an empty list, or no write.
 */
#include "persons/LevelloadPersons.h"

#include <cstring>

#include "persons/ModelTable.h"

void LoadGroupRelations(const char*) {}

std::vector<ModelCollisionBox> GetModelCollisionBoxes(int model) {
  std::vector<ModelCollisionBox> boxes;
  const ModelRecord* m = GetModel(model);
  if (!m) return boxes;
  // The count in the record is capped at kColliderCount, so a larger count does not lengthen the
  // loop.
  for (uint32_t i = 0; i < m->ColliderCount && i < uint32_t(kColliderCount); ++i) {
    const ModelCollider& c = m->Colliders[i];
    ModelCollisionBox b;
    b.enabled = c.Enabled;
    std::memcpy(b.centre, c.Centre, sizeof b.centre);
    std::memcpy(b.halfExtents, c.HalfSize, sizeof b.halfExtents);
    b.yawPitchRoll[0] = c.Yaw;
    b.yawPitchRoll[1] = c.Pitch;
    b.yawPitchRoll[2] = c.Roll;
    boxes.push_back(b);
  }
  return boxes;
}

void SetModelCollisionBounds(int model, const float centre[3], float radius) {
  ModelRecord* m = GetModel(model);
  if (!m) return;
  std::memcpy(m->pivot, centre, sizeof m->pivot);
  m->radius = radius;
}

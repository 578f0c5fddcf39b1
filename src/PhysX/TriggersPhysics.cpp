#include "PhysX/TriggersPhysics.h"

#include <cstddef>

#include "world/SceneRecords.h"


void propertyZoneEnable(int32_t) {}
void propertyZoneDisable(int32_t) {}

namespace {
int BodyToken = 0;  // stands for a body until the physics world exists
}

void CreateWorldItemBody(int32_t item, const float*) {
  if (item < 0 || static_cast<size_t>(item) >= WorldItemRecords.size()) return;
  WorldItemRecords[static_cast<size_t>(item)].body = &BodyToken;
}

void ReleaseWorldItemBody(int32_t item) {
  if (item < 0 || static_cast<size_t>(item) >= WorldItemRecords.size()) return;
  WorldItemRecords[static_cast<size_t>(item)].body = nullptr;
}

// The layout behind NxConstContactStream (inside the layer only).
#pragma once

#include <vector>

#include "platform/physx/physx.h"

// Nested storage for contacts: the stream holds pairs, pairs hold patches, and a patch keeps one
// normal for all its points.
struct NxContactStreamPoint {
  NxVec3 point;
  NxReal separation = 0;
  NxReal normalForce = 0;
  NxU32 feature0 = 0, feature1 = 0;
};

struct NxContactStreamPatch {
  NxVec3 normal;
  std::vector<NxContactStreamPoint> points;
};

struct NxContactStreamPair {
  NxShape* shapes[2] = {nullptr, nullptr};
  // Indexed like shapes: deleted[1] belongs to shapes[1].
  bool deleted[2] = {false, false};
  NxU32 flags = 0;
  std::vector<NxContactStreamPatch> patches;
};

struct NxContactStreamData {
  std::vector<NxContactStreamPair> pairs;
};

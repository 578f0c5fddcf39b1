// The bodies of a person's ragdoll row as the burning corpse reads them:
// how many bodies the row has, and the pose of one body bound to a bone
// (already in engine units: centimetres). The ragdolls are not built yet:
// every row is empty unless a test fills it.
#pragma once

#include <cstddef>
#include <vector>

struct RagdollBodyPose {
  int bone = -1;            // the bone the body is bound to, -1 none
  float matrix[16] = {};  // world pose in centimetres
};

// Bodies of the person's ragdoll row (0: the row has none).
int RagdollBodyCount(int person);
// Body `body` of the row when it exists and is bound to a bone.
bool GetRagdollBodyPose(int person, int body, RagdollBodyPose* out);
// Test hook: the bodies of one person's row (empty clears it).
void SetRagdollBodiesForTest(int person, const std::vector<RagdollBodyPose>& bodies);

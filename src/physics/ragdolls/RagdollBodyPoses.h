// The bodies of a person's ragdoll row as the animation player, the burning
// corpse and the drawing read them: how many bodies the row has, and the
// pose of one body bound to a bone (centimetres).
#pragma once

#include <cstddef>
#include <vector>

#include "persons/PersonsHooks.h"  // RagdollBodyPose

// Bodies of the person's ragdoll row (0: the row has none).
int RagdollBodyCount(int person);
// Body `body` of the row when it exists, has its physics body and is bound to a bone.
bool GetRagdollBodyPose(int person, int body, RagdollBodyPose* out);
// Test hook: fixed bodies for one person's row in place of its physics
// bodies (empty: the row's own bodies again).
void SetRagdollBodiesForTest(int person, const std::vector<RagdollBodyPose>& bodies);

// The ragdoll rows of the 256 person slots as the physics world uses them.
// Minimal form until ragdolls are built: there are no ragdoll bodies, so a
// row has nothing to release and no ragdoll contact arrives.
#pragma once

#include "platform/physx/physx.h"

// Releases the ragdoll of person slot 0..255 and clears its row.
void ReleaseRagdollRow(int slot);
// Contact handling of a ragdoll body's actor (ragdoll actor first).
void RagdollContactFilter(NxActor* ragdollActor, NxActor* otherActor, NxContactPair& pair, NxU32 events);

/*
 * Takes ragdoll releases and contacts without acting on them.
 */
#include "PhysX/RagdollRows.h"

void ReleaseRagdollRow(int) {}
void RagdollContactFilter(NxActor*, NxActor*, NxContactPair&, NxU32) {}

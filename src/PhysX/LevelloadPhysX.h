// Physics services that the level load calls, until the physics world exists.
#pragma once

// The ragdoll rows of the 256 persons (ReleaseRagdollRows).
#include "PhysX/Ragdoll.h"
// The level objects' physics rows, joint rows and the level arrays of the
// physics world (ReleaseLevelPhysicsRows) and the four level arrays that
// InitPhisic rebuilds.
void FreeLevelPhysicsRows();
void FreeLevelPhysicsArrays();
// Creates the physics actors of the level objects.
void CreateNakModelActors();

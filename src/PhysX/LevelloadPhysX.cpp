#include "PhysX/LevelloadPhysX.h"

void ReleaseRagdollRows() {}
void FreeLevelPhysicsRows() {}
void FreeLevelPhysicsArrays() {}
void CreateNakModelActors() {}

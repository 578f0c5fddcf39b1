/*
 * Empty hooks for the level load: nothing is freed or created.
 */
#include "PhysX/LevelloadPhysX.h"

void FreeLevelPhysicsRows() {}
void FreeLevelPhysicsArrays() {}
void CreateNakModelActors() {}

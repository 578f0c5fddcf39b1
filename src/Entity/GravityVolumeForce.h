// The force of gravity volumes on bodies: the trigger handler of the actor
// groups (2, 17) and (17, 2). Minimal form until the gravity volumes and the
// character movement are built: no force is applied.
#pragma once

#include "platform/physx/physx.h"

void GravityForceHandler(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status);

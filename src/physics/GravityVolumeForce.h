// The force of gravity volumes on bodies: the trigger handler of the actor
// groups (2, 17) and (17, 2). An active volume pushes a loose dynamic body
// along its direction with its strength.
#pragma once

#include "platform/physx/physx.h"

void GravityForceHandler(NxShape& triggerShape, NxShape& otherShape, NxTriggerFlag status);

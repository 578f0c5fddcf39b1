// Static actors of placed map models. Minimal form until shapes are built
// from model colliders: no actor is made.
#pragma once

#include "platform/physx/physx.h"

// One static actor for placed map model instance `instance`; with `build`
// set the descriptor is filled first. False when no actor was made.
bool CreateMapModelStaticActor(int instance, bool secondCopyName, NxActorDesc& desc, bool build);

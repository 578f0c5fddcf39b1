/*
 * Makes no actor and leaves the descriptor as it was.
 */
#include "PhysX/PhysXUtils.h"

bool CreateMapModelStaticActor(int, bool, NxActorDesc&, bool) { return false; }

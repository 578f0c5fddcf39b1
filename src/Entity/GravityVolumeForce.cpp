/*
 * Takes the trigger report and leaves both shapes as they are.
 */
#include "Entity/GravityVolumeForce.h"

void GravityForceHandler(NxShape&, NxShape&, NxTriggerFlag) {}

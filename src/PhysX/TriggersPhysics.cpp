/*
 * Zone switches without effect; the volume index is not looked at.
 */
#include "PhysX/TriggersPhysics.h"


void propertyZoneEnable(int32_t) {}
void propertyZoneDisable(int32_t) {}

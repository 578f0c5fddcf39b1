/*
 * Zone switching that does nothing, whatever volume is given.
 */
#include "PhysX/DynamicBody.h"
#include "PhysX/LevelVolumes.h"

void propertyZoneEnable(int32_t) {}
void propertyZoneDisable(int32_t) {}

/*
 * Supplies the two property-zone calls as no-ops that ignore their argument.
 */
#include "physics/bodies/DynamicBody.h"
#include "physics/level/LevelVolumes.h"

void propertyZoneEnable(int32_t) {}
void propertyZoneDisable(int32_t) {}

#include "world/SurfacesMapDeviceObjects.h"

// No level map slots exist yet: no map holds device objects.
void ReleaseMapLightQueries() {}
void ReleaseMapSlotIndexBuffers() {}
void CreateMapSlotIndexBuffers() {}

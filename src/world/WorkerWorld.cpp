#include "world/WorkerWorld.h"

// No placed map models or level objects exist yet.
void CullMapModels(const CameraStateRecord*) {}
void UpdateNakModelsFrame() {}

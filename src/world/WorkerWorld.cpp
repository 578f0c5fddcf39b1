#include "world/WorkerWorld.h"

// No placed map models exist yet.
void CullMapModels(const CameraStateRecord*) {}

#include "world/WorkerWorld.h"

#include "world/LevelMapFile.h"

void CullMapModels(const CameraStateRecord*) { CullMapModels(LevelMaps[0]); }

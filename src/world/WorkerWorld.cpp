#include "world/WorkerWorld.h"

#include "render/ViewFrustum.h"
#include "world/LevelMapFile.h"

void CullMapModels(const CameraStateRecord*) {
  // The frame's frustum is rebuilt by the main thread; read it whole.
  const VisibilityReadScope readScope;
  CullMapModels(LevelMaps[0]);
}

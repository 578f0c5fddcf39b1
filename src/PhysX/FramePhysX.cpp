#include "PhysX/FramePhysX.h"

#include "PhysX/DebugDraw.h"
#include "PhysX/LevelVolumes.h"
#include "render/WorkerRender.h"

// The look-at volume of this frame, then the physics debug drawing; the
// volume boxes are not drawn yet.
void DrawVolumesDebug() {
  const D3DXVECTOR3 eye(CameraState.eye), target(CameraState.target);
  D3DXVECTOR3 view = target - eye;
  D3DXVec3Normalize(&view, &view);
  UpdateLookedAtVolume(eye, view);
  DrawPhysicsDebug();
}

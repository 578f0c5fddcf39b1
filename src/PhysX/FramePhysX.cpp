#include "PhysX/FramePhysX.h"

#include "PhysX/LevelVolumes.h"
#include "PhysX/SurfacesDebugDraw.h"
#include "render/WorkerRender.h"

// The look-at volume of this frame; the volume boxes are not drawn yet, the
// debug drawer's screen rectangles are.
void DrawVolumesDebug() {
  const D3DXVECTOR3 eye(CameraState.eye), target(CameraState.target);
  D3DXVECTOR3 view = target - eye;
  D3DXVec3Normalize(&view, &view);
  UpdateLookedAtVolume(eye, view);
  GetDebugDraw()->DrawScreenRects();
}

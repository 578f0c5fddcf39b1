/*
 * Copies the eye position out of CameraState into the caller's array, which must have room for
 * three floats.
 */
#include "render/SceneFrameState.h"

#include "render/MapfileRenderHooks.h"
#include "render/WorkerRender.h"

void GetSceneCameraEye(float eye[3]) {
  for (int i = 0; i < 3; ++i) eye[i] = CameraState.eye[i];
}

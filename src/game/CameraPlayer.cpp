// The player controller's camera hand-off: the view the frame draws with.
#include "base/math/MathUtil.h"
#include "game/PlayerController.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"

void PlayerController::ApplyCamera(const float eye[3], const float target[3], const float up[3]) {
  if (CaptureCameraActive) return;
  // Copy through locals: the arguments may be CameraState's own arrays.
  const D3DXVECTOR3 e(eye[0], eye[1], eye[2]), t(target[0], target[1], target[2]), u(up[0], up[1], up[2]);
  for (int i = 0; i < 3; ++i) {
    CameraState.eye[i] = e[i];
    CameraState.target[i] = t[i];
    CameraState.up[i] = u[i];
  }
  LookAtMatrix(&FrameViewMatrix, &e, &t, &u);
}

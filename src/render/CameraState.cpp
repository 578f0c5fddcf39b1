#include "render/CameraState.h"

CameraStateRecord CameraState;

void GetSceneCameraEye(float eye[3]) {
  for (int i = 0; i < 3; ++i) eye[i] = CameraState.eye[i];
}

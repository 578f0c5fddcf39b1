/*
 * Holds the shared camera record and copies out its eye position.
 */
#include "render/CameraState.h"

CameraStateRecord CameraState;
uint8_t MainPassFlag = 0;

void GetSceneCameraEye(float eye[3]) {
  for (int i = 0; i < 3; ++i) eye[i] = CameraState.eye[i];
}

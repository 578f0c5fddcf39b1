/*
 * Defines the shared camera and pass state; the eye is copied out by component.
 */
#include "device/CameraState.h"

CameraStateRecord CameraState;
uint8_t MainPassFlag = 0;
float CameraDistance = 350.0f;
float MaxCameraDistance = 350.0f;
uint8_t SecondaryPassFlag = 0;
uint8_t FurPassFlag = 0;

void GetSceneCameraEye(float eye[3]) {
  for (int i = 0; i < 3; ++i) eye[i] = CameraState.eye[i];
}

// The main camera: eye, target and up of the frame being drawn, which the
// game worker's culling, the sound listener and the level code read.
#pragma once

#include <cstdint>

struct CameraStateRecord {
  float eye[3] = {0.0f, 0.0f, 0.0f};
  float target[3] = {0.0f, 0.0f, 1.0f};
  float up[3] = {0.0f, 1.0f, 0.0f};
  // Where the free camera starts (the console puts it at the eye).
  float freeCamera[3] = {0.0f, 0.0f, 0.0f};
};
extern CameraStateRecord CameraState;
// Set while the main view is drawn.
extern uint8_t MainPassFlag;
// The camera eye the level objects measure distances from.
void GetSceneCameraEye(float eye[3]);

// The hero camera's distance and its limit (the zoom keys and the wheel
// change the distance; the level load and the map's render set-up reset
// them).
extern float CameraDistance;
extern float MaxCameraDistance;

// The view being drawn, set by the world drawing.
// Set while the main view is drawn.
extern uint8_t MainPassFlag;
// Set while a mirror or the environment view is drawn.
extern uint8_t SecondaryPassFlag;
// Set while the world drawing draws the fur layers (second placed-model pass).
extern uint8_t FurPassFlag;

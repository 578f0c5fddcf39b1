// Scene-rendering services the game worker calls: the camera it culls with,
// shadow split cameras, the shadow-light records and view tests, particles.
#pragma once

#include <cstdint>
#include <vector>

// The main camera as the worker reads it.
struct CameraStateRecord {
  float eye[3] = {0.0f, 0.0f, 0.0f};
  float target[3] = {0.0f, 0.0f, 1.0f};
  float up[3] = {0.0f, 1.0f, 0.0f};
  // Where the free camera starts (the console puts it at the eye).
  float freeCamera[3] = {0.0f, 0.0f, 0.0f};
};
extern CameraStateRecord CameraState;

// The shadow-map settings record.
class ShadowSettings {
 public:
  // Sets up the light camera of split index (0..7) for the coming shadow pass.
  static void SetupSplitCamera(int index);
  // Puts the shadow-map settings back to their defaults.
  static void SetDefaults();
};

// One shadow-casting light; the worker's visibility pass reads the first
// block and writes the second.
struct ShadowLight {
  uint8_t enabled = 1;
  uint8_t castsShadow = 0;
  uint8_t kind = 0;          // 1 skipped, 2 spot, others point
  uint8_t lightGroup = 0;    // 8 skipped
  uint8_t switchedOff = 0;
  float radius = 0.0f;
  float coneCos = 0.0f;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float direction[3] = {0.0f, 0.0f, 1.0f};
  float rotation1[3] = {0.0f, 0.0f, 0.0f};  // yaw, pitch, roll (radians)
  float rotation2[3] = {0.0f, 0.0f, 0.0f};
  float range = 0.0f;
  float colour[3] = {1.0f, 1.0f, 1.0f};

  uint8_t visible = 0;
  float cameraDistance = 0.0f;  // camera distance minus radius
  uint8_t faceVisible[6] = {0, 0, 0, 0, 0, 0};  // +X, -X, +Y, -Y, +Z, -Z
};
extern std::vector<ShadowLight> ShadowLights;

// SphereInViewNear, PointListInView.
#include "render/Visibility.h"

// One simulation step of all live emitter instances.
void UpdateParticles();

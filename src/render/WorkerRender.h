// Scene-rendering services the game worker calls: the camera it culls with,
// shadow split cameras, the shadow-light records and view tests.
#pragma once

#include <cstdint>

// The main camera as the worker reads it.
struct CameraStateRecord {
  float eye[3] = {0.0f, 0.0f, 0.0f};
  float target[3] = {0.0f, 0.0f, 1.0f};
  float up[3] = {0.0f, 1.0f, 0.0f};
  // Where the free camera starts (the console puts it at the eye).
  float freeCamera[3] = {0.0f, 0.0f, 0.0f};
};
extern CameraStateRecord CameraState;

// The shadow-light records and the sun shadow splits (worker commands 1 to 8).
#include "render/ShadowLights.h"
#include "render/SunShadowSplits.h"

// SphereInViewNear, PointListInView.
#include "render/Visibility.h"

// The player controller as the main loop uses it.
#pragma once

#include <cstdint>

class PlayerController {
 public:
  static void UpdateMouseCamera();
  static void RestartHudAnimations();
  // Enters or leaves the slowed time mode and runs Update.
  static void Tick();
  // Per-frame player control (cursor, HUD, camera).
  static void Update();
  // Copies eye, target and up into CameraState and builds FrameViewMatrix
  // (nothing while a capture camera is active).
  static void ApplyCamera(const float eye[3], const float target[3], const float up[3]);
};
// The player camera's view flag := 0 (a level start).
void ClearPlayerCameraViewFlag();
// The level object the hero camera rides, -1 none.
extern int32_t HeroCameraRideObject;

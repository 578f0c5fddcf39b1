// The player controller as the main loop uses it.
#pragma once

class PlayerController {
 public:
  static void UpdateMouseCamera();
  static void RestartHudAnimations();
  // Enters or leaves the slowed time mode and runs Update.
  static void Tick();
  // Per-frame player control (cursor, HUD, camera).
  static void Update();
};

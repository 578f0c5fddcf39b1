// The player controller as the main loop uses it.
#pragma once

class PlayerController {
 public:
  static void UpdateMouseCamera();
  static void RestartHudAnimations();
};

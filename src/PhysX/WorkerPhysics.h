// The physics world as the game worker steps it.
#pragma once

class Physics {
 public:
  // Advances the physics scene by step seconds and dispatches its reports.
  void update(float step);
};

// Script-side services the game worker calls: the clamped frame time and the
// widget manager.
#pragma once

// FrameTime (seconds) clamped to at most 0.2.
float GetClampedFrameTime();

// The widget manager; its update takes the frame time.
class ScripInterfaceManager {
 public:
  void Update(float frameTime);
};

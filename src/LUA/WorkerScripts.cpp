/*
 * Caps long frames: 0.5 seconds is returned as 0.2.
 */
#include "LUA/WorkerScripts.h"

#include "render/FrameClock.h"

float GetClampedFrameTime() {
  const float t = FrameTime.load();
  return t > 0.2f ? 0.2f : t;
}

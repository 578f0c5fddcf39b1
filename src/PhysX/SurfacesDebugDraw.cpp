#include "PhysX/SurfacesDebugDraw.h"

// The drawer makes no device objects yet.
void DebugDraw::ReleaseDeviceObjects() {}

DebugDraw* GetDebugDraw() {
  static DebugDraw draw;
  return &draw;
}

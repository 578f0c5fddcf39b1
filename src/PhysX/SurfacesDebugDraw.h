// The physics debug drawer as far as the device-object release needs it.
#pragma once

class DebugDraw {
 public:
  // Releases the drawer's device objects (it makes them again on first use).
  void ReleaseDeviceObjects();
};
// The debug-draw singleton, created on first use.
DebugDraw* GetDebugDraw();

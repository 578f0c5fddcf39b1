// Draws the on-screen debug queues with the device: texts with the console
// font, lines as line primitives coloured through the texture factor.
#pragma once

#include "core/DebugQueues.h"

class DeviceDebugQueueRenderer : public DebugQueueRenderer {
 public:
  // The device's viewport, view and projection; the world is the identity.
  void GetProjection(D3DVIEWPORT9* viewport, D3DXMATRIX* view, D3DXMATRIX* projection,
                     D3DXMATRIX* world) override;
  void DrawText(float x, float y, DWORD colour, const std::string& text) override;
  void BeginLines() override;
  void DrawLine(const DebugLine& line) override;
};

// The renderer DrawDebugQueues uses when no other was set.
DebugQueueRenderer* GetDeviceDebugQueueRenderer();

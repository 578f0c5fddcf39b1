// The physics debug drawer as far as the other subsystems use it: the
// device-object release and the filled screen rectangles of this frame.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

struct DebugScreenRect {
  float x1, y1, x2, y2;  // screen pixels
  uint32_t colour;       // ARGB
};

class DebugDraw {
 public:
  static constexpr size_t kMaxScreenRects = 100;
  // Releases the drawer's device objects (it makes them again on first use).
  void ReleaseDeviceObjects();
  // Appends a filled rectangle for this frame; nothing when 100 are queued.
  void AddScreenRect(float x1, float y1, float x2, float y2, uint32_t colour);
  // Draws the queued rectangles and empties the buffer (main thread).
  void DrawScreenRects();
  size_t ScreenRectCount();

 private:
  std::mutex m_lock;
  std::vector<DebugScreenRect> m_rects;
};
// The debug-draw singleton, created on first use.
DebugDraw* GetDebugDraw();

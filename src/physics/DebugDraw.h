// Debug drawing of the physics world: coloured lines, triangles and screen
// rectangles that any subsystem queues during a frame, flushed once a frame
// straight to the device, and the drawing of the physics scene's own debug
// geometry through the 32 MiB ring vertex buffer (physics/bodies/DynamicVertexBuffer.h).
//
// The queues are fixed arrays inside the one DebugDraw object, so queueing
// never allocates. Queueing runs on the game worker and the main thread; a
// lock keeps the counts and the arrays whole while the main thread flushes.
#pragma once

#include <cstdint>
#include <mutex>

#include "physics/bodies/DynamicVertexBuffer.h"
#include "base/winapi/d3dx_math.h"

struct IDirect3DDevice9;
struct IDirect3DVertexBuffer9;
class NxDebugRenderable;

// A vertex of the line and triangle lists: position in centimetres and an
// ARGB colour (position plus diffuse).
struct DebugVertex {
  float x, y, z;
  uint32_t colour;
};
static_assert(sizeof(DebugVertex) == 16, "debug vertices are 16 bytes");

// A screen rectangle: four pre-transformed vertices (x, y, 0, rhw 0.5) and its colour.
struct DebugRect {
  float vertices[4][4];
  uint32_t colour;
};

class DebugDraw {
 public:
  static constexpr uint32_t kMaxLineVertices = 99998;
  static constexpr uint32_t kMaxTriangleVertices = 99999;
  static constexpr uint32_t kMaxRects = 100;

  void AddLine(const D3DXVECTOR3& a, const D3DXVECTOR3& b, uint32_t colour);
  void AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, uint32_t colour);
  void AddRect(float x0, float y0, float x1, float y1, uint32_t colour);

  // Draws and empties the three lists on the engine's device (main thread).
  // Without a device the lists are emptied all the same.
  void Flush();
  // Draws the scene's debug points, lines and triangles (metres, scaled to
  // centimetres) through the dynamic vertex buffer.
  void DrawRenderable(const NxDebugRenderable& renderable);

  // The device objects: prepared on first draw, released by the reset.
  void CreateDeviceObjects();
  void Reset();
  bool Ready() const { return m_ready; }

  uint32_t LineVertexCount();
  uint32_t TriangleVertexCount();
  uint32_t RectCount();

 private:
  void SetDrawState(IDirect3DDevice9* device);

  std::mutex m_lock;
  uint32_t m_lineCount = 0;
  DebugVertex m_lines[kMaxLineVertices];
  uint32_t m_triangleCount = 0;
  DebugVertex m_triangles[kMaxTriangleVertices];
  uint32_t m_rectCount = 0;
  DebugRect m_rects[kMaxRects];
  bool m_ready = false;
  DynamicVertexBuffer m_vertexBuffer;
};

// The debug-draw object, created on first use.
DebugDraw* GetDebugDraw();
// The frame's debug drawing: the scene's debug renderable while the world
// visualises and is active, then the queued lists.
void DrawPhysicsDebug();

// A colour vector (red, green, blue, 0 to 1) as opaque ARGB.
uint32_t DebugColourFromVector(const D3DXVECTOR3& rgb);

void DebugDrawLine(const D3DXVECTOR3& a, const D3DXVECTOR3& b, uint32_t colour);
void DebugDrawLineRGB(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& rgb);
void DebugDrawSegment(const D3DXVECTOR3& a, const D3DXVECTOR3& b, uint32_t colour);
void DebugDrawTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, uint32_t colour);
// A circle of `segments` lines (its first half when `half` is set) of radius
// r in the x-y plane of the frame matrix: point i is the frame's translation
// plus its 3x3 part applied to (r sin(i step), r cos(i step), 0).
void DebugDrawCircle(int segments, const D3DXMATRIX& frame, uint32_t colour, float radius, bool half);
// Three 8-segment circles around the centre, in the x-y, y-z and x-z planes.
void DebugDrawSphere(const D3DXVECTOR3& centre, float radius, uint32_t colour);
// `segments` lines from `from` towards `to` on the circle around `centre`
// through `from`.
void DebugDrawArc(const D3DXVECTOR3& centre, const D3DXVECTOR3& from, const D3DXVECTOR3& to, int segments,
                  const D3DXVECTOR3& rgb);

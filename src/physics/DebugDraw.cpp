/*
 * Gathers coloured debug geometry and draws it with the Direct3D 9 fixed-function pipeline. The
 * free shape functions break circles, spheres and arcs into lines, which end up with the plain
 * lines, triangles and rectangles in fixed arrays guarded by one lock. Flush draws those arrays
 * straight from memory and empties them. The physics scene's own debug geometry takes a second
 * path, through the ring vertex buffer, and never touches the queues. Both paths call SetDrawState
 * first and create the buffer on demand, so nothing has to be prepared beforehand.
 */
#include "physics/DebugDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "physics/Physics.h"
#include "platform/d3d9/d3d9.h"
#include "platform/physx/physx.h"
#include "device/RenderDevice.h"

// ---------------------------------------------------------------------------
// Queues
// ---------------------------------------------------------------------------

void DebugDraw::AddLine(const D3DXVECTOR3& a, const D3DXVECTOR3& b, uint32_t colour) {
  std::lock_guard<std::mutex> lock(m_lock);
  // The limit is even and the count grows by two, so any count below it leaves room for both ends.
  // A line that finds the list full is dropped silently.
  if (m_lineCount >= kMaxLineVertices) return;
  m_lines[m_lineCount++] = {a.x, a.y, a.z, colour};
  m_lines[m_lineCount++] = {b.x, b.y, b.z, colour};
}

void DebugDraw::AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, uint32_t colour) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Written as limit minus 3 so that a whole triangle fits: at 99996 one more is taken, at 99999
  // it is dropped.
  if (m_triangleCount > kMaxTriangleVertices - 3) return;
  m_triangles[m_triangleCount++] = {a.x, a.y, a.z, colour};
  m_triangles[m_triangleCount++] = {b.x, b.y, b.z, colour};
  m_triangles[m_triangleCount++] = {c.x, c.y, c.z, colour};
}

void DebugDraw::AddRect(float x0, float y0, float x1, float y1, uint32_t colour) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_rectCount >= kMaxRects) return;
  DebugRect& r = m_rects[m_rectCount++];
  // The corners run round the outline, not row by row, because Flush draws them as a fan:
  // triangles 0-1-2 and 0-2-3.
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; ++i) {
    r.vertices[i][0] = corners[i][0];
    r.vertices[i][1] = corners[i][1];
    r.vertices[i][2] = 0.0f;
    r.vertices[i][3] = 0.5f;
  }
  r.colour = colour;
}

// Counts vertices, two per line. The value is a snapshot that other threads may outdate as soon as
// the lock is released.
uint32_t DebugDraw::LineVertexCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_lineCount;
}

uint32_t DebugDraw::TriangleVertexCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_triangleCount;
}

uint32_t DebugDraw::RectCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_rectCount;
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void DebugDraw::CreateDeviceObjects() {
  if (RenderDevice.device) m_vertexBuffer.Create(DynamicVertexBuffer::kDebugDrawSize, RenderDevice.device);
  m_ready = true;
}

// Clearing the flag makes the next Flush or DrawRenderable create the buffer again.
void DebugDraw::Reset() {
  m_vertexBuffer.Release();
  m_ready = false;
}

// Sets the state both drawing paths rely on and does not restore what was there before. View and
// projection are left alone, so the ones already on the device apply.
void DebugDraw::SetDrawState(IDirect3DDevice9* d) {
  d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  // Queued vertices are already world positions, so a leftover world matrix would move them.
  d->SetTransform(D3DTS_WORLD, &identity);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  const float pointSize = 5.0f;
  DWORD pointBits;
  // Render states take a DWORD, and this one is read as the bits of a float. Passing the integer 5
  // would give a size close to zero.
  std::memcpy(&pointBits, &pointSize, sizeof(pointBits));
  d->SetRenderState(D3DRS_POINTSIZE, pointBits);
  d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  // Stage 0 passes its first argument through unchanged, so bound textures have no effect on the
  // colour.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  for (DWORD stage = 1; stage <= 5; ++stage) d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
  // Without shaders the fixed-function pipeline runs, which the vertex format and texture stages
  // set above need.
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

void DebugDraw::Flush() {
  // Held through all the drawing, so threads that queue wait until the lists are empty again.
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_lineCount == 0 && m_triangleCount == 0 && m_rectCount == 0) return;
  IDirect3DDevice9* d = RenderDevice.device;
  if (d) {
    if (!m_ready) CreateDeviceObjects();
    SetDrawState(d);
    // DrawPrimitiveUP is done with the caller's memory when it returns, so the arrays can be
    // refilled once the counts are cleared.
    if (m_lineCount >= 2) d->DrawPrimitiveUP(D3DPT_LINELIST, m_lineCount / 2, m_lines, sizeof(DebugVertex));
    if (m_triangleCount >= 3)
      d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, m_triangleCount / 3, m_triangles, sizeof(DebugVertex));
    if (m_rectCount > 0) {
      // These vertices are already in screen space and carry no diffuse colour, so each
      // rectangle's colour comes from the texture factor instead. The stage still selects argument
      // 1, which now reads that factor.
      d->SetFVF(D3DFVF_XYZRHW);
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
      d->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR);
      d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
      d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
      // Rectangles pass the depth test whatever lies in front of them. The comparison is put back
      // at the end of the function.
      d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
      for (uint32_t i = 0; i < m_rectCount; ++i) {
        d->SetRenderState(D3DRS_TEXTUREFACTOR, m_rects[i].colour);
        d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, m_rects[i].vertices, sizeof(m_rects[i].vertices[0]));
      }
    }
  }
  m_lineCount = m_triangleCount = m_rectCount = 0;
  if (d) d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

namespace {

// Writes `count` elements of `perElement` vertices each through the dynamic
// vertex buffer, in pieces that fit it, and draws each piece.
template <class Write>
void DrawThroughBuffer(IDirect3DDevice9* d, DynamicVertexBuffer& vb, D3DPRIMITIVETYPE type, uint32_t count,
                       uint32_t perElement, Write write) {
  // Pieces of at most 65536 vertices, each locked after the previous one in the ring.
  const uint32_t perPiece = 65536u / perElement;
  // With 3 vertices per element a piece holds 21845 triangles, or 65535 vertices, so none is
  // split: 50000 triangles go out as 21845, 21845 and 6310. A count of 0 locks nothing.
  for (uint32_t first = 0; first < count; first += perPiece) {
    const uint32_t n = std::min(perPiece, count - first);
    auto* out = static_cast<DebugVertex*>(vb.Lock(int32_t(sizeof(DebugVertex)), int32_t(n * perElement)));
    // A failed lock gives up the remaining pieces; those already drawn stay.
    if (!out) return;
    for (uint32_t i = 0; i < n; ++i) write(first + i, out + i * perElement);
    const int32_t start = vb.Unlock();  // binds stream 0 with the block's stride
    if (start < 0) return;
    d->DrawPrimitive(type, uint32_t(start), n);
  }
}

DebugVertex Scaled(const NxVec3& p, NxU32 colour) {
  // The OR forces full alpha whatever the top byte of the incoming colour holds.
  return {p.x * 100.0f, p.y * 100.0f, p.z * 100.0f, 0xFF000000u | colour};
}

}  // namespace

void DebugDraw::DrawRenderable(const NxDebugRenderable& r) {
  if (r.getNbPoints() == 0 && r.getNbLines() == 0 && r.getNbTriangles() == 0) return;
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  if (!m_ready) CreateDeviceObjects();
  SetDrawState(d);
  const NxDebugPoint* points = r.getPoints();
  DrawThroughBuffer(d, m_vertexBuffer, D3DPT_POINTLIST, r.getNbPoints(), 1,
                    [&](uint32_t i, DebugVertex* v) { v[0] = Scaled(points[i].p, points[i].color); });
  const NxDebugLine* lines = r.getLines();
  DrawThroughBuffer(d, m_vertexBuffer, D3DPT_LINELIST, r.getNbLines(), 2, [&](uint32_t i, DebugVertex* v) {
    v[0] = Scaled(lines[i].p0, lines[i].color);
    v[1] = Scaled(lines[i].p1, lines[i].color);
  });
  const NxDebugTriangle* triangles = r.getTriangles();
  DrawThroughBuffer(d, m_vertexBuffer, D3DPT_TRIANGLELIST, r.getNbTriangles(), 3,
                    [&](uint32_t i, DebugVertex* v) {
                      v[0] = Scaled(triangles[i].p0, triangles[i].color);
                      v[1] = Scaled(triangles[i].p1, triangles[i].color);
                      v[2] = Scaled(triangles[i].p2, triangles[i].color);
                    });
}

void DrawPhysicsDebug() {
  Physics* world = GetPhysics();
  if (world && world->scene() && world->m_visualize && world->m_active)
    if (const NxDebugRenderable* r = world->scene()->getDebugRenderable()) GetDebugDraw()->DrawRenderable(*r);
  // Runs even without a world or scene, so queued shapes are still drawn and the lists do not fill
  // up.
  GetDebugDraw()->Flush();
}

DebugDraw* GetDebugDraw() {
  // The arrays take over 3 MB, so the object lives on the heap. Initialisation of a local static
  // is thread-safe, which matters because several threads may queue first. It is never deleted.
  static DebugDraw* draw = new DebugDraw;
  return draw;
}

// ---------------------------------------------------------------------------
// Shapes
// ---------------------------------------------------------------------------

uint32_t DebugColourFromVector(const D3DXVECTOR3& rgb) {
  // Each component is truncated, then cut to 8 bits, so inputs must stay within 0 to 1. For
  // example (1, 0.5, 0) gives 255, 127 and 0, that is 0xFFFF7F00.
  const uint32_t r = static_cast<uint32_t>(static_cast<int32_t>(rgb.x * 255.0f)) & 0xFFu;
  const uint32_t g = static_cast<uint32_t>(static_cast<int32_t>(rgb.y * 255.0f)) & 0xFFu;
  const uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(rgb.z * 255.0f)) & 0xFFu;
  return 0xFF000000u + r * 65536u + g * 256u + b;
}

void DebugDrawLine(const D3DXVECTOR3& a, const D3DXVECTOR3& b, uint32_t colour) {
  GetDebugDraw()->AddLine(a, b, colour);
}

void DebugDrawLineRGB(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& rgb) {
  GetDebugDraw()->AddLine(a, b, DebugColourFromVector(rgb));
}

void DebugDrawSegment(const D3DXVECTOR3& a, const D3DXVECTOR3& b, uint32_t colour) {
  GetDebugDraw()->AddLine(a, b, colour);
}

void DebugDrawTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, uint32_t colour) {
  GetDebugDraw()->AddTriangle(a, b, c, colour);
}

void DebugDrawCircle(int segments, const D3DXMATRIX& m, uint32_t colour, float radius, bool half) {
  if (segments <= 0) return;
  const float step = 6.2831855f / float(segments);
  auto point = [&](int i) {
    // The last point reuses angle 0, so the circle closes exactly instead of missing by a rounding
    // error.
    const int k = i == segments ? 0 : i;
    const float s = radius * std::sin(float(k) * step), c = radius * std::cos(float(k) * step);
    return D3DXVECTOR3(m._41 + m._11 * s + m._12 * c, m._42 + m._21 * s + m._22 * c, m._43 + m._31 * s + m._32 * c);
  };
  // Integer division: half of 7 segments draws 3 lines.
  const int last = half ? segments / 2 : segments;
  for (int i = 0; i < last; ++i) DebugDrawLine(point(i), point(i + 1), colour);
}

void DebugDrawSphere(const D3DXVECTOR3& c, float radius, uint32_t colour) {
  // Each row is a 3x3 matrix that sends the circle's (s, c, 0) to (s, c, 0), (0, s, c) and (c, 0,
  // s) in turn.
  static const float kRows[3][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, 1, 1, 0, 0}};
  for (const float* r : kRows) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = r[0], m._12 = r[1], m._13 = r[2];
    m._21 = r[3], m._22 = r[4], m._23 = r[5];
    m._31 = r[6], m._32 = r[7], m._33 = r[8];
    m._41 = c.x, m._42 = c.y, m._43 = c.z;
    DebugDrawCircle(8, m, colour, radius, false);
  }
}

void DebugDrawArc(const D3DXVECTOR3& c, const D3DXVECTOR3& a, const D3DXVECTOR3& b, int segments,
                  const D3DXVECTOR3& rgb) {
  if (segments <= 0) return;
  const D3DXVECTOR3 fromCentre = a - c;
  const float radius = D3DXVec3Length(&fromCentre);
  // Steps evenly along the straight chord from a to b and pushes each point out to the radius of
  // a. The angles are therefore uneven, and the arc ends in the direction of b but at the distance
  // of a.
  const D3DXVECTOR3 step = (b - a) / float(segments);
  D3DXVECTOR3 previous = a;
  for (int i = 1; i <= segments; ++i) {
    D3DXVECTOR3 d = a + step * float(i) - c;
    const float length = D3DXVec3Length(&d);
    // When a and b lie opposite each other the chord can pass through the centre; the guard avoids
    // dividing by zero there, and the point stays at the centre.
    if (length != 0.0f) d /= length;
    const D3DXVECTOR3 next = c + d * radius;
    DebugDrawLineRGB(previous, next, rgb);
    previous = next;
  }
}

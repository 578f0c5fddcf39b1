/*
 * Queues coloured screen rectangles under a lock and draws them in one pass. AddScreenRect fills
 * the list, and DrawScreenRects takes it whole and leaves it empty.
 */
#include "PhysX/SurfacesDebugDraw.h"

#include "platform/d3d9/d3d9.h"
#include "render/InitAppRender.h"

// The drawer makes no device objects yet: the rectangles are drawn from
// user memory.
void DebugDraw::ReleaseDeviceObjects() {}

void DebugDraw::AddScreenRect(float x1, float y1, float x2, float y2, uint32_t colour) {
  std::lock_guard<std::mutex> lock(m_lock);
  // A full queue drops the new rectangle and keeps the older ones.
  if (m_rects.size() >= kMaxScreenRects) return;
  m_rects.push_back({x1, y1, x2, y2, colour});
}

size_t DebugDraw::ScreenRectCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_rects.size();
}

void DebugDraw::DrawScreenRects() {
  std::vector<DebugScreenRect> rects;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Swapping keeps the lock short: other threads can queue again while the device calls run.
    rects.swap(m_rects);
  }
  IDirect3DDevice9* d = RenderDevice.device;
  // The queue is already emptied here, so rectangles are discarded when there is no device.
  if (!d || rects.empty()) return;
  struct Vertex {
    float x, y, z, rhw;
    DWORD colour;
  };
  d->SetTexture(0, nullptr);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  for (const DebugScreenRect& r : rects) {
    // The XYZRHW format takes finished screen coordinates, so no transform applies; corners run
    // around the edge, as the two-triangle fan needs.
    const Vertex quad[4] = {{r.x1, r.y1, 0.0f, 1.0f, r.colour},
                            {r.x2, r.y1, 0.0f, 1.0f, r.colour},
                            {r.x2, r.y2, 0.0f, 1.0f, r.colour},
                            {r.x1, r.y2, 0.0f, 1.0f, r.colour}};
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
  }
  // Puts back the depth test only; the other states set above stay changed for later drawing.
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

DebugDraw* GetDebugDraw() {
  static DebugDraw draw;
  return &draw;
}

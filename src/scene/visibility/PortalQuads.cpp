/*
 * Turns the main map's portals into geometry in two separate ways. FillPortalQuads packs the
 * eligible ones, without gaps, into a vertex buffer as two triangles each and keeps the vertex
 * count for later use. DrawPortalDisplay does not read that buffer: it sends the corners of each
 * enabled portal in view directly to the device with the fixed-function pipeline.
 */
#include "scene/visibility/PortalQuads.h"

#include <algorithm>
#include <cstring>

#include "core/ConsoleVars.h"
#include "device/DeviceObjects.h"
#include "device/RenderDevice.h"
#include "device/ViewFrustum.h"
#include "scene/WorldDraw.h"
#include "world/LevelMapFile.h"

uint32_t PortalQuadVertexCount = 0;

namespace {

// Six vertices of three floats, 72 bytes a quad.
constexpr uint32_t kQuadBytes = 6 * 12;

}  // namespace

void WritePortalQuad(const MapPortal& portal, float out[18]) {
  static const int kCorners[6] = {0, 1, 2, 0, 2, 3};
  for (int v = 0; v < 6; ++v) std::memcpy(out + 3 * v, portal.corners[kCorners[v]], 12);
}

bool PortalTakesQuad(const MapPortal& portal) { return !portal.excluded && portal.kind == 0; }

uint32_t FillPortalQuads() {
  PortalQuadVertexCount = 0;
  // Whole quads only: a buffer of 1000 bytes holds 1000 / 72 = 13. A size of zero or below gives
  // no room, and the loop then ends before any lock.
  const uint32_t capacity = MapPositionBufferSize > 0 ? uint32_t(MapPositionBufferSize) / kQuadBytes : 0;
  uint8_t* data = nullptr;
  const size_t count = std::min<size_t>(MapPortalCount, MapPortals.size());
  for (size_t i = 0; i < count; ++i) {
    const MapPortal& p = MapPortals[i];
    if (!PortalTakesQuad(p)) continue;
    if (PortalQuadVertexCount / 6 >= capacity) break;
    if (!data) {
      // The buffer is not dynamic (the map reader makes it write-only): a
      // plain lock, the whole buffer is rewritten.
      void* locked = nullptr;
      // At this point the count is still 0, so a failed lock leaves no vertices to draw.
      if (!MapPortalVertexBuffer || FAILED(MapPortalVertexBuffer->Lock(0, 0, &locked, 0)) || !locked)
        return 0;
      data = static_cast<uint8_t*>(locked);
    }
    WritePortalQuad(p, reinterpret_cast<float*>(data + size_t(PortalQuadVertexCount) * 12));
    PortalQuadVertexCount += 6;
  }
  if (data) MapPortalVertexBuffer->Unlock();
  return PortalQuadVertexCount;
}

void DrawPortalDisplay() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d || cv::portals <= 1) return;
  d->SetTransform(D3DTS_VIEW, &FrameViewMatrix);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_CLIPPING, FALSE);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
  // Values above 3 draw like 2, through the geometry.
  d->SetRenderState(D3DRS_ZFUNC, cv::portals == 3 ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  for (DWORD stage = 1; stage <= 3; ++stage) d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetRenderState(D3DRS_TEXTUREFACTOR, 0x2000);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  d->SetTransform(D3DTS_WORLD, &identity);
  d->SetFVF(D3DFVF_XYZ);
  const size_t count = std::min<size_t>(MapPortalCount, MapPortals.size());
  for (size_t i = 0; i < count; ++i) {
    const MapPortal& p = MapPortals[i];
    if (p.excluded || !FrameViewFrustum.PointsInView(&p.corners[0][0], 4)) continue;
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, p.corners, 12);
  }
  // The colour mask and the depth test are put back; depth writes, clipping and culling stay off.
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

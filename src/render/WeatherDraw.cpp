/*
 * Draws the weather with Direct3D 9: rain drops, splashes, snow, wet surfaces, lightning, and the
 * sun or moon with its glare. The passes share the lazily built buffers and vertex layouts that
 * Objects() hands out, and they are driven by the RainEffect or SnowBox state. RenderRainDepthMap
 * comes first in the data flow: it renders the level from above and leaves the depth map and the
 * ShadowTrans matrix that the rain, splash, snow and wet passes bind. Wet surfaces need the order
 * BeginWetSurfaceMarks, world drawing, EndWetSurfaceMarks, DrawWetSurfaces. Occlusion queries
 * issued in one call are read back at the start of a later one.
 */
#include "render/WeatherDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "core/MathUtil.h"
#include "core/MathUtilCamera.h"
#include "core/MathUtilRandom.h"
#include "LUA/LogMgr.h"
#include "render/DeferredPasses.h"
#include "render/EffectSets.h"
#include "render/CameraState.h"
#include "render/FrameClock.h"
#include "render/FrameVisibility.h"
#include "render/LevelPass.h"
#include "render/ShadowMaps.h"
#include "render/SunShadowSplits.h"
#include "render/ViewFrustum.h"
#include "render/RenderDevice.h"
#include "render/RenderSurfaces.h"
#include "render/TextureTables.h"
#include "render/Weather.h"
#include "render/WorldDraw.h"
#include "render/WorldLights.h"
#include "sound/VoiceTable.h"
#include "world/CollisionQueries.h"
#include "world/LevelMapFile.h"

namespace {

constexpr uint32_t kQuadCapacity = 16384;  // 65536 vertices: the 16-bit index range
// One splash quad takes 4 * 24 = 96 bytes, so 65536 bytes hold 682 of them. DrawSplashes stops
// filling at that count.
constexpr uint32_t kSpriteBufferBytes = 65536;
constexpr uint32_t kSplashVertexBytes = 24;
constexpr uint32_t kSpriteVertexBytes = 36;

// Device objects shared by the passes, built together by Objects() and dropped together by
// ReleaseWeatherDrawObjects(). The device pointer is a plain copy with no reference taken; it
// serves to notice that a different device is in use.
struct DrawObjects {
  IDirect3DDevice9* device = nullptr;
  IDirect3DVertexBuffer9* corners = nullptr;     // (0,0) (0,1) (1,0) (1,1) per quad, stream 1
  IDirect3DIndexBuffer9* quadIndices = nullptr;  // two triangles per four vertices
  IDirect3DVertexBuffer9* sprites = nullptr;     // 64 KB dynamic sprite buffer
  IDirect3DVertexDeclaration9* pointDecl = nullptr;   // position + corner stream
  IDirect3DVertexDeclaration9* splashDecl = nullptr;  // splash vertex + corner stream
  IDirect3DVertexDeclaration9* spriteDecl = nullptr;  // bolt and sun sprite vertex
};
DrawObjects g_objects;
// The depth map's index lists, one material at a time.
IDirect3DIndexBuffer9* g_depthIndices = nullptr;
// Counted in indices, not bytes: at 4 bytes each, the buffer is four times this size.
size_t g_depthIndexCapacity = 0;

// Clears the pointer after the release, so a second call on the same pointer does nothing.
template <typename T>
void SafeRel(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Returns the shared objects for this device and builds them on first use or after a device
// change. The corner buffer doubles as the "already built" mark. If one of the objects can't be
// created, the whole set is released and null comes back, so callers must test the result; the
// next call tries again from the start.
DrawObjects* Objects(IDirect3DDevice9* d) {
  if (!d) return nullptr;
  if (g_objects.device == d && g_objects.corners) return &g_objects;
  // Drops what an earlier device or a partial build left behind. This also frees the depth index
  // buffer, which DrawLevelDepth recreates when it next needs it.
  ReleaseWeatherDrawObjects();
  g_objects.device = d;
  void* data = nullptr;
  if (d->CreateVertexBuffer(kQuadCapacity * 4 * 8, 0, 0, D3DPOOL_MANAGED, &g_objects.corners, nullptr) == D3D_OK &&
      g_objects.corners && g_objects.corners->Lock(0, 0, &data, 0) == D3D_OK && data) {
    float* c = static_cast<float*>(data);
    // Strip order, as the sprites' corner codes run.
    static const float kCorner[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    // The same four corners repeat for each quad, so vertex n of a quad list reads its corner from
    // entry n of stream 1. The position streams then need no corner data of their own.
    for (uint32_t q = 0; q < kQuadCapacity; ++q)
      for (int k = 0; k < 4; ++k) {
        *c++ = kCorner[k][0];
        *c++ = kCorner[k][1];
      }
    g_objects.corners->Unlock();
  }
  if (d->CreateIndexBuffer(kQuadCapacity * 6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &g_objects.quadIndices,
                           nullptr) == D3D_OK &&
      g_objects.quadIndices && g_objects.quadIndices->Lock(0, 0, &data, 0) == D3D_OK && data) {
    uint16_t* i = static_cast<uint16_t*>(data);
    // Quad 1, for example, gets 4, 5, 6 and 6, 5, 7. The last quad, 16383, ends at vertex 65535,
    // the highest value that fits in 16 bits.
    for (uint32_t q = 0; q < kQuadCapacity; ++q) {
      const uint16_t b = uint16_t(q * 4);
      *i++ = b, *i++ = uint16_t(b + 1), *i++ = uint16_t(b + 2);
      *i++ = uint16_t(b + 2), *i++ = uint16_t(b + 1), *i++ = uint16_t(b + 3);
    }
    g_objects.quadIndices->Unlock();
  }
  // A dynamic buffer in the default pool can be refilled with a discarding lock while earlier
  // draws are still queued. Unlike the managed buffers above, it does not survive a device reset
  // and has to be released before one.
  d->CreateVertexBuffer(kSpriteBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                        &g_objects.sprites, nullptr);
  static const D3DVERTEXELEMENT9 kPoint[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END()};
  d->CreateVertexDeclaration(kPoint, &g_objects.pointDecl);
  // Offsets 0, 12 and 16 are the ones DrawSplashes copies its position, colour and value pair to,
  // with 24 bytes per vertex. A change here must be made there too.
  static const D3DVERTEXELEMENT9 kSplash[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
      {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END()};
  d->CreateVertexDeclaration(kSplash, &g_objects.splashDecl);
  // Must match SpriteVertex field by field: position at 0, colour at 12, corner at 16, then size,
  // rotation and padding read as one four-float value at 20.
  static const D3DVERTEXELEMENT9 kSprite[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      {0, 20, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
      D3DDECL_END()};
  d->CreateVertexDeclaration(kSprite, &g_objects.spriteDecl);
  // Checked once at the end, so one test covers each creation call above, including those whose
  // result code is ignored.
  if (!g_objects.corners || !g_objects.quadIndices || !g_objects.sprites || !g_objects.pointDecl ||
      !g_objects.splashDecl || !g_objects.spriteDecl) {
    ReleaseWeatherDrawObjects();
    return nullptr;
  }
  return &g_objects;
}

// The rain zone's box for the zone techniques: "ZoneMat" takes a world point
// into the volume's frame, between "smin" and "smax"; smin.w is the zone's
// fade-in, 0 to 1 over zoneFade seconds since it came on.
void SetZoneParameters(ID3DXEffect* fx, const RainEffect& rain) {
  fx->SetMatrix("ZoneMat", &rain.zoneMatrix);
  const D3DXVECTOR4 smax(rain.zoneMax.x, rain.zoneMax.y, rain.zoneMax.z, 0);
  float fade = 1.0f;
  // A fade time of zero means fully on at once and also avoids the division. With zoneStart 10,
  // zoneFade 4 and the clock at 11, fade is 0.25; the clamp below holds it within 0 and 1 outside
  // the fade period.
  if (rain.zoneFade != 0.0f) fade = (float(SceneClock.load()) - rain.zoneStart) / rain.zoneFade;
  const D3DXVECTOR4 smin(rain.zoneMin.x, rain.zoneMin.y, rain.zoneMin.z, std::max(0.0f, std::min(fade, 1.0f)));
  fx->SetVector("smax", &smax);
  fx->SetVector("smin", &smin);
}

float U() { return RandomUnit(); }
float D() { return RandomSpread(); }

struct Camera {
  D3DXMATRIX view, projection, inverseView;
  D3DXVECTOR3 eye;
};

// Reads the view and projection from the device, so both must be set there before a pass runs. The
// eye comes from WeatherCameraEye() and is not taken from the inverse view.
Camera FrameCamera(IDirect3DDevice9* d) {
  Camera c;
  d->GetTransform(D3DTS_VIEW, &c.view);
  d->GetTransform(D3DTS_PROJECTION, &c.projection);
  D3DXMatrixInverse(&c.inverseView, nullptr, &c.view);
  c.eye = WeatherCameraEye();
  return c;
}

// On a missing name the effect keeps its former technique, so callers must stop or choose another
// when this returns false.
bool Technique(ID3DXEffect* fx, const char* name) {
  D3DXHANDLE t = fx->GetTechniqueByName(name);
  if (!t) return false;
  fx->SetTechnique(t);
  return true;
}

// Runs the first pass of the current technique around `draw`.
template <typename F>
void InPass(ID3DXEffect* fx, F draw) {
  UINT passes = 0;
  // Flag 0 makes the effect save the device state it changes and put it back in End(). State set
  // directly on the device by the callers is outside that and is restored by hand.
  if (fx->Begin(&passes, 0) != D3D_OK) return;
  if (fx->BeginPass(0) == D3D_OK) {
    // A parameter changed inside `draw` needs CommitChanges() before the next draw call, because
    // BeginPass has already sent the earlier values.
    draw();
    fx->EndPass();
  }
  fx->End();
}

// Waits for an occlusion result by polling, and the flush flag pushes queued commands to the
// driver so that the wait can end. The loop gives up after a million polls. A null query, a device
// error and a timeout all return 0, which callers can't tell from "no pixels".
uint32_t ReadQuery(IDirect3DQuery9* q) {
  if (!q) return 0;
  DWORD pixels = 0;
  HRESULT hr;
  int polls = 0;
  while ((hr = q->GetData(&pixels, sizeof pixels, D3DGETDATA_FLUSH)) == S_FALSE && ++polls < 1000000) {
  }
  return hr == S_OK ? uint32_t(pixels) : 0u;
}

// One corner of a camera-facing sprite. The four corners of a sprite carry the same position and
// differ only in `corner`.
struct SpriteVertex {
  float position[3];
  uint32_t colour;
  uint32_t corner;
  float size, rotation, pad[2];
};
// Catches a changed field or padding at build time, since the stream stride and the declaration's
// offsets rely on these 36 bytes.
static_assert(sizeof(SpriteVertex) == kSpriteVertexBytes, "sprite vertex");

// Writes one four-vertex sprite at the start of the sprite buffer.
bool WriteSprite(DrawObjects& o, const D3DXVECTOR3& at, uint32_t colour, float size, float rotation) {
  void* data = nullptr;
  if (o.sprites->Lock(0, 4 * kSpriteVertexBytes, &data, D3DLOCK_DISCARD) != D3D_OK || !data) return false;
  // The corner is packed as a colour, with red for the first coordinate and green for the second:
  // 0x00FF00 is (0,1) and 0xFF0000 is (1,0). The order is that of the shared index buffer.
  static const uint32_t kCorners[4] = {0x000000u, 0x00FF00u, 0xFF0000u, 0xFFFF00u};
  SpriteVertex* v = static_cast<SpriteVertex*>(data);
  for (int k = 0; k < 4; ++k) v[k] = SpriteVertex{{at.x, at.y, at.z}, colour, kCorners[k], size, rotation, {0, 0}};
  o.sprites->Unlock();
  return true;
}

// Clamps before converting, so values outside 0 to 1 can't spill into a neighbouring channel. The
// fraction is cut off: 0.5 gives 127, or 0xFF7F7F7F.
uint32_t Grey(float g) {
  const uint32_t c = uint32_t(std::max(0.0f, std::min(g, 1.0f)) * 255.0f);
  return 0xFF000000u | (c << 16) | (c << 8) | c;
}

// The level's opaque and alpha-tested polygons inside the view-projection's
// box, drawn with the deferred effect's depth techniques into the bound
// target (its red channel takes the depth). Blended materials cast no cover.
void DrawLevelDepth(LevelMap& map, const D3DXMATRIX& viewProjection) {
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = DeferredEffectSet.effects[0];
  if (!d || !fx || !map.loaded) return;
  D3DXHANDLE solid = fx->GetTechniqueByName("ShadowMapDrawAti");
  D3DXHANDLE alpha = fx->GetTechniqueByName("ShadowMapDrawAtiAlpha");
  if (!solid) return;
  // A local frustum, separate from the frame's shared one, so this culling leaves the shared state
  // alone.
  ViewFrustum frustum;
  frustum.SetFromMatrix(viewProjection);
  // Each material's polygons in view, as its index list.
  const size_t materials = std::min<size_t>(map.usedMaterialCount, map.buffers.size());
  std::vector<std::vector<uint32_t>> lists(materials);
  for (const MapNode& node : map.nodes) {
    if (frustum.IsBoxInside(node.max, node.min) == 0) continue;
    for (const MapPolygon& p : node.polygons) {
      if (p.material >= materials) continue;
      // A polygon's vertices lie one after another in its material's buffer, so its first vertex
      // is enough to form the indices. A quad at offset 8 gives 8, 9, 10 and 10, 9, 11, the same
      // winding as the shared quad indices.
      const uint32_t v = p.bufferOffset;
      std::vector<uint32_t>& list = lists[p.material];
      list.insert(list.end(), {v, v + 1, v + 2});
      if (p.flags & kPolyQuad) list.insert(list.end(), {v + 2, v + 1, v + 3});
    }
  }
  // The buffer only has to hold the longest list, because each material's list replaces the one
  // before it.
  size_t most = 0;
  for (const auto& list : lists) most = std::max(most, list.size());
  if (most == 0) return;
  // Grows on demand and is kept between calls. The capacity is zeroed before the creation attempt,
  // so a failure leaves no stale size behind.
  if (!g_depthIndices || g_depthIndexCapacity < most) {
    SafeRel(g_depthIndices);
    g_depthIndexCapacity = 0;
    // Indices are 32 bits wide here, since a material's buffer may go past the 65536 vertices that
    // 16 bits reach.
    if (FAILED(d->CreateIndexBuffer(UINT(most * 4), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX32,
                                    D3DPOOL_DEFAULT, &g_depthIndices, nullptr)) ||
        !g_depthIndices)
      return;
    g_depthIndexCapacity = most;
  }
  fx->SetMatrix("WorldViewProjShadow", &viewProjection);
  const D3DXVECTOR4 bump(0, 0, 0.5f, 0);
  fx->SetVector("SpecAlphaBumpParam", &bump);
  d->SetVertexDeclaration(LevelVertexDeclaration());
  d->SetStreamSource(1, nullptr, 0, 0);
  D3DXHANDLE current = nullptr;
  for (size_t u = 0; u < materials; ++u) {
    const std::vector<uint32_t>& list = lists[u];
    const UsedMaterialBuffers& b = map.buffers[u];
    const uint16_t mi = map.usedMaterials[u].material;
    // `mi` goes through the used-material table into the level's full material list, so it needs
    // its own range check.
    if (list.empty() || !b.geometryBuffer || mi >= map.materials.size()) continue;
    const MapMaterial& m = map.materials[mi];
    // Kinds 0 and 255 write depth and all others are skipped. Kind 255 takes the alpha technique,
    // or the solid one if the effect has no alpha technique.
    if (m.blendKind != 0 && m.blendKind != 255) continue;
    const D3DXHANDLE technique = m.blendKind == 255 && alpha ? alpha : solid;
    if (technique != current) {
      if (current) fx->End();
      current = technique;
      fx->SetTechnique(technique);
      UINT passes = 0;
      if (fx->Begin(&passes, D3DXFX_DONOTSAVESTATE) != D3D_OK) return;
      fx->BeginPass(0);
    }
    if (m.blendKind == 255) {
      d->SetTexture(0, nullptr);
      SetTextureByIndex(0, m.value792);
    }
    void* data = nullptr;
    // Discarding matters here: the draw for the previous material may still be reading the old
    // contents.
    if (FAILED(g_depthIndices->Lock(0, UINT(list.size() * 4), &data, D3DLOCK_DISCARD)) || !data) continue;
    std::memcpy(data, list.data(), list.size() * 4);
    g_depthIndices->Unlock();
    // Two-sided materials are drawn without culling, so they also cover what lies below them when
    // only their back faces upwards.
    d->SetRenderState(D3DRS_CULLMODE, m.twoSided == 0 ? D3DCULL_CCW : D3DCULL_NONE);
    d->SetIndices(g_depthIndices);
    d->SetStreamSource(0, b.geometryBuffer, 0, 28);
    fx->CommitChanges();
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, b.vertexCount, 0, UINT(list.size() / 3));
  }
  if (current) {
    fx->EndPass();
    fx->End();
  }
  d->SetTexture(0, nullptr);
}

}  // namespace

// Has to run before the device is reset, because the sprite buffer and the depth index buffer live
// in the default pool. Repeated calls are harmless, and the next Objects() call rebuilds the set.
void ReleaseWeatherDrawObjects() {
  SafeRel(g_objects.corners);
  SafeRel(g_objects.quadIndices);
  SafeRel(g_objects.sprites);
  SafeRel(g_objects.pointDecl);
  SafeRel(g_objects.splashDecl);
  SafeRel(g_objects.spriteDecl);
  SafeRel(g_depthIndices);
  g_depthIndexCapacity = 0;
  g_objects.device = nullptr;
}

// The share of a sprite that passed the depth test: 50 of 200 pixels give 0.25. A total of 0, as
// when a query failed, gives 0 and avoids the division.
float GlareRatio(uint32_t visible, uint32_t total) {
  if (total == 0) return 0.0f;
  return std::min(float(visible) / float(total), 1.0f);
}

// Eases brightness towards a measured ratio, at a tenth of the way per tick. With start 0, target
// 1, blend 0.5 and one tick, blend becomes 0.6 and 0.6 is returned. When `r` differs from the
// target, the fade restarts from the value just returned, so the brightness doesn't jump; the new
// ratio takes effect from the next call.
float StepGlare(float& start, float& target, float& blend, float r, float ticks) {
  blend = std::min(1.0f, blend + 0.1f * ticks);
  const float g = start + (target - start) * blend;
  if (r != target) {
    start = g;
    target = r;
    blend = 0.0f;
  }
  return g;
}

// --- the depth map ---

void RenderRainDepthMap(RainEffect& rain) {
  const D3DXVECTOR3 eye = rain.zoneMode ? rain.centre : rain.centre + D3DXVECTOR3(0, rain.size, 0);
  // The view runs along Y, so the up vector must be another axis; a Y up vector would leave the
  // look-at matrix undefined.
  const D3DXVECTOR3 at = eye - D3DXVECTOR3(0, rain.size, 0), up(0, 0, 1);
  D3DXMATRIX view, projection;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixOrthoOffCenterLH(&projection, -2 * rain.size, 2 * rain.size, -2 * rain.size, 2 * rain.size, 0,
                             4 * rain.size);
  rain.depthViewProj = view * projection;
  // Half a texel moves the lookup to texel centres, as Direct3D 9 needs. The lower bound of 1
  // avoids a division by zero for an unset map size.
  const float half = 0.5f / float(std::max(1, rain.depthMapSize));
  // Turns clip coordinates from -1 to 1 into texture coordinates from 0 to 1. Y is negated because
  // texture rows run downwards; z passes through so that it can be compared with the stored depth.
  const D3DXMATRIX texture(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f + half, 0.5f + half, 0, 1);
  rain.shadowTrans = rain.depthViewProj * texture;
  // Cleared before the early return, so the matrices count as current even when there is no
  // surface to draw into.
  rain.depthMapStale = 0;
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d || !rain.depthSurface) return;
  IDirect3DSurface9* target = nullptr;
  IDirect3DSurface9* depth = nullptr;
  // Both getters add a reference, which the SafeRel calls at the end give back.
  d->GetRenderTarget(0, &target);
  d->GetDepthStencilSurface(&depth);
  d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
  d->SetRenderTarget(0, rain.depthSurface);
  // May be null, in which case the pass runs without a depth buffer. The clear below leaves out
  // the Z flag then, because clearing a missing buffer makes the whole Clear call fail.
  d->SetDepthStencilSurface(ShadowMapPool.spotDepth);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  // White, the far value: open to the sky wherever nothing is drawn.
  d->Clear(0, nullptr, D3DCLEAR_TARGET | (ShadowMapPool.spotDepth ? D3DCLEAR_ZBUFFER : 0), 0xFFFFFFFFu, 1.0f, 0);
  d->SetRenderState(D3DRS_ZENABLE, TRUE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  // The frame's frustum becomes the view from above (which moves the
  // camera's eye to that view's): the placed map models are culled by it.
  float eyeKept[3];
  std::memcpy(eyeKept, CameraState.eye, sizeof eyeKept);
  SetViewFrustumFromMatrix(rain.depthViewProj);
  // Shared switches for the drawing code called below. The mode must be back at 0 before normal
  // drawing resumes.
  DepthPassMode = 1;
  DepthPassViewProjection = rain.depthViewProj;
  DrawLevelDepth(LevelMaps[0], rain.depthViewProj);
  // The placed map models, depth only and from both sides (a table top or a
  // roof plate covers what lies below it whichever way it faces).
  DrawMapModelCasters(LevelMaps[0], D3DCULL_NONE, nullptr, nullptr, false, false);
  DepthPassMode = 0;
  // The eye is put back before SetupFrameVisibility() runs, so the frame's visibility is set up
  // again with the camera's own position.
  std::memcpy(CameraState.eye, eyeKept, sizeof eyeKept);
  SetupFrameVisibility();
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  if (target) d->SetRenderTarget(0, target);
  d->SetDepthStencilSurface(depth);
  SafeRel(target);
  SafeRel(depth);
}

// --- wet surfaces ---

namespace {
// The main world pass marked the stencil this frame; the wet pass clears it.
uint8_t g_wetMarksWritten = 0;
// The marks are being written now.
uint8_t g_wetMarking = 0;

bool WetSurfacesShown(const RainEffect& rain) { return rain.zoneActive || rain.Raining(); }
}  // namespace

// Writes 1 into the stencil wherever a world pixel passes the depth test, so hidden surfaces leave
// no mark. Does nothing without a stencil buffer, without rain or an active zone, or outside the
// deferred world pass. EndWetSurfaceMarks must follow the drawing.
void BeginWetSurfaceMarks() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d || StencilBits <= 0 || !WetSurfacesShown(Def_Rain) || !DeferredWorldPassActive()) return;
  d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
  d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  d->SetRenderState(D3DRS_STENCILREF, 1);
  d->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
  // Two flags with different lifetimes: this one lasts until EndWetSurfaceMarks, the other until
  // DrawWetSurfaces uses up the marks.
  g_wetMarking = 1;
  g_wetMarksWritten = 1;
}

void EndWetSurfaceMarks() {
  // Leaves the stencil state alone when BeginWetSurfaceMarks declined to start, so the pair can be
  // called unconditionally.
  if (!g_wetMarking) return;
  g_wetMarking = 0;
  if (IDirect3DDevice9* d = RenderDevice.device) d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
}

void DrawWetSurfaces(RainEffect& rain) {
  IDirect3DDevice9* d = RenderDevice.device;
  // The flag is taken and cleared before the test for rain. Marks made this frame are therefore
  // wiped at the end even if the wet pass itself is skipped, and they never carry over to the next
  // call.
  const bool marked = g_wetMarksWritten != 0;
  g_wetMarksWritten = 0;
  if (WetSurfacesShown(rain)) {
    // 1. The wet-normal animation.
    rain.wetNormalFrame += rain.wetNormalRate * WeatherFrameTicks();
    const int32_t frames = ModelTextureFrames(rain.wetNormalTexture);
    // Jumps back to the first frame and drops the remainder: with 16 frames, 15.6 plus 0.5 gives
    // 16.1 and becomes 0. A frame count of 0 also lands on frame 0.
    if (int32_t(rain.wetNormalFrame) >= frames) rain.wetNormalFrame = 0.0f;
    const int32_t frame = int32_t(rain.wetNormalFrame);
    ID3DXEffect* fx = MiscEffectSet.effects[0];
    const bool zone = rain.zoneMode != 0;
    // The pass reads the G-buffer (depth and normals) and multiplies the lit
    // colour that the light passes and the composite take up afterwards.
    IDirect3DSurface9* lit = nullptr;
    if (d && fx && rain.depthMap && DeferredSceneInLitColour() && DeferredBuffers[1] && DeferredBuffers[2] &&
        DeferredBuffers[3] && Technique(fx, zone ? "ZoneWetSurface" : "WetSurface") &&
        SUCCEEDED(DeferredBuffers[3]->GetSurfaceLevel(0, &lit)) && lit) {
      // 2. The lit colour as the target, the frame's depth and stencil kept.
      IDirect3DSurface9* target = nullptr;
      // Saved because SetRenderTarget resets the viewport to the whole target. For the same reason
      // it is restored after the old target is back.
      D3DVIEWPORT9 viewport{};
      d->GetViewport(&viewport);
      d->GetRenderTarget(0, &target);
      d->SetRenderTarget(0, lit);
      // Only the marked pixels: the level and its placed models. Without
      // marks (no stencil) the pass covers the screen, and the effect leaves
      // the pixels that hold no surface as they are.
      if (marked) {
        d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        d->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
        d->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        // The test compares the reference 0 with the stored value, so marked pixels, which hold 1,
        // pass and untouched ones fail. All operations are "keep", so drawing leaves the marks as
        // they are.
        d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
        d->SetRenderState(D3DRS_STENCILREF, 0);
        d->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFFu);
      }
      // 3. Parameters.
      if (zone) SetZoneParameters(fx, rain);
      // Takes a world point to the rain depth map, so it has to come from the same
      // RenderRainDepthMap call as the map bound to stage 0.
      fx->SetMatrix("ShadowTrans", &rain.shadowTrans);
      const D3DXVECTOR3 eye = WeatherCameraEye();
      const D3DXVECTOR4 eyeVector(eye.x, eye.y, eye.z, 1.0f);
      fx->SetVector("EyeVector", &eyeVector);
      // 4. Textures: the rain depth map, the view depth and the normals of
      // the G-buffer, the wet normal frame and the wet cube.
      d->SetTexture(0, rain.depthMap);
      d->SetTexture(1, DeferredBuffers[1]);
      d->SetTexture(4, DeferredBuffers[2]);
      d->SetTexture(3, nullptr);
      if (rain.wetNormalTexture != -1) LoadModelTexture(3, rain.wetNormalTexture + frame);
      // The range test guards the table lookup; an index outside the table leaves the cube stage
      // empty.
      IDirect3DCubeTexture9* cube = rain.wetCubeTexture >= 0 && rain.wetCubeTexture < kCubeTextureTableSize
                                        ? CubeTextureTable[rain.wetCubeTexture].texture
                                        : nullptr;
      d->SetTexture(7, cube);
      for (DWORD stage : {0u, 2u}) {
        d->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
      }
      for (DWORD stage : {3u, 5u}) {
        d->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        d->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        d->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      }
      // Depth and normal values must be read exactly. Filtering across an edge would mix two
      // surfaces into a depth that belongs to neither.
      for (DWORD stage : {0u, 1u, 4u}) {
        d->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        d->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        d->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
      }
      // 5. The pass multiplies the scene: source x destination colour.
      d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
      d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      // The result is source times destination: a lit value of 0.8 under a pass output of 0.5
      // becomes 0.4, and white output changes nothing.
      d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
      d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      d->SetVertexShader(nullptr);
      InPass(fx, [&] {
        d->SetFVF(kDeferredQuadFvf);
        d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, DeferredScreenQuad, sizeof(DeferredQuadVertex));
      });
      // 6. Restore.
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
      d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
      d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
      d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
      d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
      // The G-buffer textures are unbound so that later passes can use them as render targets
      // again.
      for (DWORD stage : {0u, 1u, 3u, 4u, 7u}) d->SetTexture(stage, nullptr);
      if (target) d->SetRenderTarget(0, target);
      d->SetViewport(&viewport);
      SafeRel(target);
    }
    SafeRel(lit);
  }
  // The marks served this pass alone: the mirrors that follow number their
  // own from a cleared stencil.
  if (marked && d) d->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
}

// --- lightning ---

int32_t PrepareFlashLight(const float position[3], uint8_t* isLevelLight) {
  // The mutex is recursive, so this and the other lightning functions can be called by code that
  // already holds it.
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  if (SunLightIndex != -1 && GetWorldLight(SunLightIndex)) {
    if (isLevelLight) *isLevelLight = 1;
    return SunLightIndex;
  }
  if (isLevelLight) *isLevelLight = 0;
  auto light = std::make_unique<WorldLight>(ZeroWorldLight());
  light->LightKind = 1;
  // Starts disabled, and UpdateLightning switches it on for the length of a flash.
  light->Enabled = 0;
  for (int k = 0; k < 3; ++k) light->Position[k] = position[k];
  light->Direction[1] = 1.0f;
  WorldLightRows& rows = WorldLightList();
  rows.push_back(std::move(light));
  return int32_t(rows.size()) - 1;
}

namespace {

// Undoes what a flash did to the level's own light, from the copy UpdateLightning made at the
// start of the flash. The caller holds the light table lock.
void RestoreLevelLight(RainEffect& rain, WorldLight& l) {
  l.Enabled = rain.savedLightEnabled;
  for (int k = 0; k < 3; ++k) {
    l.BaseColour[k] = rain.savedLightColour[k];
    l.CurrentColour[k] = rain.savedLightCurrent[k];
    l.Position[k] = rain.savedLightPosition[k];
    l.Direction[k] = rain.savedLightDirection[k];
  }
}

}  // namespace

// Ends a running flash: gives back the light and the ambient colour and, if asked, plays thunder.
// Without a flash it returns at once, which matters because the saved values are meaningful only
// while one is on.
void EndLightningFlash(RainEffect& rain, bool thunder) {
  if (!rain.flashOn) return;
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  if (WorldLight* l = GetWorldLight(rain.flashLight)) {
    if (rain.flashLightIsLevelLight)
      RestoreLevelLight(rain, *l);
    else
      l->Enabled = 0;
  }
  // While no flash is on, flashStart holds the end of the last one, so the minimum interval is
  // measured from here.
  rain.flashStart = float(SceneClock.load());
  rain.flashOn = 0;
  if (thunder) {
    if (rain.currentThunder != -1) StopVoice(rain.thunderSounds[rain.currentThunder]);
    // Draws again until the sound differs from the last one. A single sound skips the loop, and
    // the limit of 1000 tries keeps it from running on.
    int pick = RandomInt(float(rain.thunderCount));
    for (int tries = 0; pick == rain.currentThunder && rain.thunderCount > 1 && tries < 1000; ++tries)
      pick = RandomInt(float(rain.thunderCount));
    rain.currentThunder = pick;
    PlayVoice(rain.thunderSounds[rain.currentThunder], 0, true, 0.0f);
    ENGINE_LOG(2, "lightning: thunder %d", rain.currentThunder + 1);
  }
  // Lies outside the light test, so the ambient colour comes back even if the light has since gone
  // from the table.
  cv::ambient = rain.savedAmbient;
}

// Runs once per frame of rain. It may start a flash, then gives the light and the ambient colour a
// new random strength on each call while the flash is on, and ends the flash when its time is up.
// Without a light entry the flash still works on the ambient colour alone.
void UpdateLightning(RainEffect& rain) {
  const float now = float(SceneClock.load());
  std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
  WorldLight* light = GetWorldLight(rain.flashLight);
  if (!rain.flashOn) {
    // Our own flash light is dark between flashes; the level's own light
    // keeps its state.
    if (light && !rain.flashLightIsLevelLight) light->Enabled = 0;
    // After the interval has passed, each call makes a fresh draw against 0.1, so the actual wait
    // varies and depends on how often this is called.
    if (now - rain.flashStart > rain.minFlashInterval && U() < 0.1f && !cv::disable_sun) {
      // Must be saved before the code below overwrites the ambient colour; EndLightningFlash
      // restores this copy.
      rain.savedAmbient = cv::ambient;
      rain.flashStart = now;
      rain.flashOn = 1;
      // In seconds, at least 1 for a draw that isn't negative: a draw of 0.4 gives 1.2.
      rain.flashDuration = U() * 0.5f + 1.0f;
      ENGINE_LOG(2, "lightning flash for %.2f s", double(rain.flashDuration));
      const LevelMap& map = LevelMaps[0];
      const D3DXVECTOR3 c = (map.boundsMin + map.boundsMax) * 0.5f;
      const float h = (map.boundsMax.x - map.boundsMin.x) * 0.5f;
      const float a = U() * 6.2831855f;
      int pick = RandomInt(float(rain.lightningTextureCount));
      for (int tries = 0; pick == rain.currentLightning && rain.lightningTextureCount > 1 && tries < 1000; ++tries)
        pick = RandomInt(float(rain.lightningTextureCount));
      rain.currentLightning = pick;
      if (light) {
        // Only a borrowed level light needs saving. The added flash light is simply switched off
        // afterwards.
        if (rain.flashLightIsLevelLight) {
          rain.savedLightEnabled = light->Enabled;
          for (int k = 0; k < 3; ++k) {
            rain.savedLightColour[k] = light->BaseColour[k];
            rain.savedLightCurrent[k] = light->CurrentColour[k];
            rain.savedLightPosition[k] = light->Position[k];
            rain.savedLightDirection[k] = light->Direction[k];
          }
        }
        // Places the light on a circle around the map's centre, at twice the map's top height and
        // with half the map's X extent as radius. For angle 0, X bounds of -1000 to 1000 and a top
        // of 500, the light sits at height 1000 and 1000 units along +Z. Its direction points from
        // the centre towards the light.
        D3DXVECTOR3 p(c.x, 2.0f * map.boundsMax.y, c.z);
        p += D3DXVECTOR3(std::sin(a), 0.0f, std::cos(a)) * h;
        D3DXVECTOR3 dir = p - c;
        D3DXVec3Normalize(&dir, &dir);
        for (int k = 0; k < 3; ++k) {
          light->Position[k] = p[k];
          light->Direction[k] = dir[k];
        }
      }
    }
  }
  if (!rain.flashOn) return;
  // A new strength on every call makes the flash flicker. The floor of 0.25 keeps it from going
  // fully dark.
  const float f = std::max(U(), 0.25f);
  // The stored bytes run in the opposite order to `colour`, so index 2 supplies the red channel.
  const float colour[3] = {rain.flashColour[2] / 255.0f * f, rain.flashColour[1] / 255.0f * f,
                           rain.flashColour[0] / 255.0f * f};
  if (light) {
    light->Enabled = 1;
    for (int k = 0; k < 3; ++k) light->BaseColour[k] = light->CurrentColour[k] = colour[k];
  }
  uint32_t packed = 0;
  for (int k = 0; k < 3; ++k) {
    const int shift = 16 - 8 * k;  // red, green, blue
    const float a = float((cv::ambient >> shift) & 0xFFu) / 255.0f;
    // Blends from the current ambient, which already holds the previous call's result, so the
    // flash builds up over several calls. With an ambient byte of 51 (0.2), a flash byte of 204
    // and f = 0.5, colour is 0.4, blended is 0.3, and 76 is stored.
    const float blended = (colour[k] - a) * f + a;
    packed |= (uint32_t(std::max(0.0f, std::min(blended, 1.0f)) * 255.0f) & 0xFFu) << shift;
  }
  cv::ambient = packed;
  // Comes after the writes above, so on the last call the restored light and ambient replace the
  // values just set.
  if (rain.flashDuration < now - rain.flashStart) EndLightningFlash(rain, true);
}

// Draws the bolt as one sprite far away in the direction of the flash light, then a second sprite
// for the wash. It reads the state UpdateLightning leaves behind and changes none of it.
void DrawLightningBolt(RainEffect& rain) {
  if (rain.zoneActive || !rain.Raining() || !rain.flashOn) return;
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = MiscEffectSet.effects[0];
  DrawObjects* o = Objects(d);
  if (!d || !fx || !o || !Technique(fx, "LightingCylinder")) return;
  const Camera cam = FrameCamera(d);
  float colour[3] = {1, 1, 1};
  // Direction used when the light is missing or exactly above the eye, where the flattened vector
  // would have no length.
  D3DXVECTOR3 v(0, 0, 1);
  {
    std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
    if (const WorldLight* l = GetWorldLight(rain.flashLight)) {
      // Height is left out, so the bolt's place above the horizon doesn't depend on how high the
      // light is.
      v = D3DXVECTOR3(l->Position[0] - cam.eye.x, 0.0f, l->Position[2] - cam.eye.z);
      for (int k = 0; k < 3; ++k) colour[k] = l->BaseColour[k];
    }
  }
  if (D3DXVec3Length(&v) > 0.0f) D3DXVec3Normalize(&v, &v);
  // Placed relative to the eye, 5000 units out and 2000 up, so it keeps its apparent size and
  // place as the camera moves.
  const D3DXVECTOR3 at = cam.eye + v * 5000.0f + D3DXVECTOR3(0, 2000.0f, 0);
  uint32_t packed = 0xFF000000u;
  for (int k = 0; k < 3; ++k) packed |= (uint32_t(std::max(0.0f, std::min(colour[k], 1.0f)) * 255.0f)) << (16 - 8 * k);
  if (!WriteSprite(*o, at, packed, 1000.0f, 0.0f)) return;
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetVertexDeclaration(o->spriteDecl);
  d->SetStreamSource(0, o->sprites, 0, kSpriteVertexBytes);
  d->SetIndices(o->quadIndices);
  // The clamp keeps the index within 0 to 2 even when no lightning texture has been picked yet and
  // the value is negative.
  LoadModelTexture(0, rain.lightningTextures[std::max(0, std::min(rain.currentLightning, 2))]);
  const D3DXMATRIX wvp = cam.view * cam.projection;
  fx->SetMatrix("InvView", &cam.inverseView);
  fx->SetMatrix("WorldViewProj", &wvp);
  const D3DXVECTOR4 modulate(2, 2, 2, 1), soft(cv::zfar, 0, 0, 0), anim(1, 1, 0, 0);
  fx->SetVector("Modulate", &modulate);
  fx->SetVector("soft_param", &soft);
  fx->SetVector("AnimTex", &anim);
  InPass(fx, [&] { d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); });
  // The deferred lighting leaves directional lights to the sun's own pass:
  // the flash light's share of the scene is laid over the whole frame, in
  // the flash light's flickering colour.
  if (Technique(fx, "LightningWash") && WriteSprite(*o, at, packed, 1.0f, 0.0f)) {
    // Passing every depth test and adding source to destination, the wash brightens near and far
    // pixels alike and can't darken any.
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    const D3DXVECTOR4 wash(0.5f, 0.5f, 0.5f, 1.0f);
    fx->SetVector("Modulate", &wash);
    InPass(fx, [&] { d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2); });
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  }
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// --- the rain pass ---

void SpawnSplash(RainEffect& rain) {
  const D3DXVECTOR3 eye = WeatherCameraEye();
  const float x = D() * 3000.0f;
  const float z = D() * 3000.0f;
  const float start[3] = {eye.x + x, eye.y + 100.0f, eye.z + z};
  const float end[3] = {start[0], start[1] - 1000.0f, start[2]};
  float hit[3];
  if (!RaycastLevelHit(start, end, hit, 135)) return;
  Splash* s = nullptr;
  // Finished splashes are reused first, so the list grows only when all its entries are active.
  for (Splash& candidate : rain.splashes)
    if (!candidate.active) {
      s = &candidate;
      break;
    }
  if (!s) {
    rain.splashes.emplace_back();
    s = &rain.splashes.back();
  }
  s->active = 1;
  s->age = 0.0f;
  s->position = D3DXVECTOR3(hit[0], hit[1] + 15.0f, hit[2]);
}

// Starts new splashes, ages the live ones and draws them in one call. Ageing goes on even if the
// buffer can't be locked, so splashes still expire while nothing can be drawn.
void DrawSplashes(RainEffect& rain) {
  if (!rain.Raining() && !rain.zoneActive) return;
  // Twenty attempts per call, not per tick, so the density of splashes follows the frame rate.
  for (int i = 0; i < 20; ++i) SpawnSplash(rain);
  if (rain.splashes.empty()) return;
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = MiscEffectSet.effects[0];
  DrawObjects* o = Objects(d);
  const float ticks = WeatherFrameTicks();
  const float last = float(rain.splashAnimFrames - 1);
  void* data = nullptr;
  const bool locked = o && o->sprites->Lock(0, 0, &data, D3DLOCK_DISCARD) == D3D_OK && data;
  uint8_t* out = static_cast<uint8_t*>(data);
  uint32_t offset = 0, drawn = 0;
  for (Splash& s : rain.splashes) {
    if (!s.active) continue;
    s.age += ticks;
    // With 8 frames the last index is 7: an age of 6.5 plus one tick is held at 7, drawn a final
    // time, and the slot becomes free.
    if (s.age > last) {
      s.age = last;
      s.active = 0;
    }
    if (locked) {
      const float frame = std::floor(s.age);
      for (int k = 0; k < 4; ++k) {
        uint8_t* v = out + offset + uint32_t(k) * kSplashVertexBytes;
        const float values[3] = {s.position.x, s.position.y, s.position.z};
        const uint32_t white = 0xFFFFFFFFu;
        const float tail[2] = {15.0f, frame};
        std::memcpy(v, values, 12);
        std::memcpy(v + 12, &white, 4);
        std::memcpy(v + 16, tail, 8);
      }
      ++drawn;
    }
    // Moves on even without a lock, so the same number of splashes is aged either way.
    offset += 4 * kSplashVertexBytes;
    // Stops when another 96 bytes would not fit: after 682 splashes the offset is 65472. Entries
    // beyond that are neither aged nor drawn until earlier slots free up.
    if (offset > 65439) break;
  }
  if (locked) o->sprites->Unlock();
  if (!locked || drawn == 0 || !fx) return;
  const bool zone = rain.zoneMode != 0;
  if (!Technique(fx, zone ? "BrizgiCylinderZone" : "BrizgiCylinder") && !(zone && Technique(fx, "BrizgiCylinder")))
    return;
  const Camera cam = FrameCamera(d);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
  d->SetVertexDeclaration(o->splashDecl);
  d->SetStreamSource(0, o->sprites, 0, kSplashVertexBytes);
  d->SetStreamSource(1, o->corners, 0, 8);
  d->SetIndices(o->quadIndices);
  d->SetTexture(0, rain.depthMap);
  if (rain.splashTexture != -1)
    LoadModelTexture(1, rain.splashTexture);
  else
    d->SetTexture(1, nullptr);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  const D3DXMATRIX wvp = cam.view * cam.projection;
  fx->SetMatrix("InvView", &cam.inverseView);
  fx->SetMatrix("WorldViewProj", &wvp);
  // soft_param.x is the share of one animation frame, 0.125 for 8 frames. Modulate's fourth value
  // is higher in a zone, 0.75 against 0.5.
  const D3DXVECTOR4 modulate(1, 1, 1, zone ? 0.75f : 0.5f), soft(1.0f / float(rain.splashAnimFrames), 0, 0, 0);
  fx->SetVector("Modulate", &modulate);
  fx->SetVector("soft_param", &soft);
  fx->SetMatrix("ShadowTrans", &rain.shadowTrans);
  if (zone) SetZoneParameters(fx, rain);
  InPass(fx, [&] { d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, drawn * 4, 0, drawn * 2); });
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetStreamSource(1, nullptr, 0, 0);
}

// Chooses one of three paths. An active zone gets splashes alone, rain that is no longer working
// just ends a leftover flash, and otherwise the queries, lightning, drops and splashes run in that
// order.
void DrawRain(RainEffect& rain) {
  if (rain.zoneActive) {
    rain.ReadExposureQueries();
    DrawSplashes(rain);
    return;
  }
  if (!rain.Working()) {
    // The last drop fell during a flash: the flash ends with the rain.
    EndLightningFlash(rain, false);
    return;
  }
  // Last round's results are read before the block below issues the same queries again.
  rain.ReadExposureQueries();
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = MiscEffectSet.effects[0];
  DrawObjects* o = Objects(d);
  const bool ready = d && fx && o && rain.dropBuffer;
  if (ready) {
    const Camera cam = FrameCamera(d);
    D3DXMATRIX toEye;
    D3DXMatrixTranslation(&toEye, cam.eye.x, cam.eye.y, cam.eye.z);
    // The drop positions are relative to the eye, so the translation comes first in the product.
    // The vertex buffer can stay unchanged while the rain follows the camera.
    const D3DXMATRIX c = toEye * cam.view * cam.projection;
    fx->SetMatrix("ShadowTrans", &rain.shadowTrans);
    const D3DXVECTOR4 eye(cam.eye.x, cam.eye.y, cam.eye.z, 1.0f);
    fx->SetVector("EyeVector", &eye);
    d->SetTexture(0, rain.depthMap);
    d->SetTexture(1, nullptr);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetVertexDeclaration(o->pointDecl);
    d->SetStreamSource(0, rain.dropBuffer, 0, 12);
    d->SetStreamSource(1, o->corners, 0, 8);
    d->SetIndices(o->quadIndices);

    // The sky-exposure queries: a small and a large quad around the eye,
    // counted where the depth map sees open sky above them.
    if (rain.exposureQuery[0] && rain.exposureQuery[1] &&
        Technique(fx, rain.calibrated ? "RainQuery" : "RainQueryNoShade")) {
      // These quads are drawn in the depth map's top-down projection, not the camera's. Colour
      // writes are off and every depth test passes, so nothing shows and the count depends on the
      // technique's own rejection.
      fx->SetMatrix("WorldViewProj", &rain.depthViewProj);
      d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
      d->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
      rain.queriesPending = 1;
      InPass(fx, [&] {
        const float sizes[2] = {250.0f, 800.0f};
        for (int q = 0; q < 2; ++q) {
          const D3DXVECTOR4 param(sizes[q], 0, 0, 0);
          fx->SetVector("RainParam", &param);
          // The size changes between the two draws inside one pass, so it has to be committed, or
          // both queries would use the value from BeginPass.
          fx->CommitChanges();
          rain.exposureQuery[q]->Issue(D3DISSUE_BEGIN);
          d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
          rain.exposureQuery[q]->Issue(D3DISSUE_END);
        }
      });
      d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
      d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
    }

    if (rain.Raining()) {
      UpdateLightning(rain);
      // The query block switched blending off, so it is turned on again for the drops.
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      if (rain.activeDrops > 0 && Technique(fx, "Rain")) {
        fx->SetMatrix("WorldViewProj", &c);
        // The camera's right axis in world space, with its height part removed. The length test
        // avoids normalising a zero vector.
        D3DXVECTOR3 side(cam.view._11, 0.0f, cam.view._31);
        if (D3DXVec3Length(&side) > 0.0f) D3DXVec3Normalize(&side, &side);
        const D3DXVECTOR4 param(side.x * 10.0f, side.y * 10.0f, side.z * 10.0f, 150.0f);
        const D3DXVECTOR4 dir(rain.direction.x * 150.0f, rain.direction.y * 150.0f, rain.direction.z * 150.0f, 0);
        fx->SetVector("RainParam", &param);
        fx->SetVector("RainDir", &dir);
        // The shared index and corner buffers cover 16384 quads; more drops than that can't be
        // drawn in one call.
        const UINT drops = UINT(std::min<int32_t>(rain.activeDrops, int32_t(kQuadCapacity)));
        InPass(fx, [&] { d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, drops * 4, 0, drops * 2); });
      }
      DrawSplashes(rain);
    }
    // Comes after DrawSplashes, which sets its own states, so both leave the device as later
    // passes expect.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    d->SetStreamSource(1, nullptr, 0, 0);
  } else if (rain.Raining()) {
    // Without the drawing objects the flash still has to run its course, because it changes the
    // scene's light and ambient colour.
    UpdateLightning(rain);
  }
}

// --- the sun ---

void DrawSunGlare(RainEffect& rain) {
  if (WeatherMode == 1 || SunLightIndex == -1) return;
  uint32_t visibleSun = rain.sunPixels, visibleHalo = rain.haloPixels;
  // Queries are read only if an earlier call issued them. With nothing pending the visible count
  // equals the total, which makes the ratio 1, or 0 if the total is 0.
  if (rain.sunPending) {
    rain.sunPending = 0;
    rain.sunPixels = ReadQuery(rain.sunQuery[1]);
    visibleSun = ReadQuery(rain.sunQuery[0]);
  }
  if (rain.haloPending) {
    rain.haloPending = 0;
    rain.haloPixels = ReadQuery(rain.haloQuery[1]);
    visibleHalo = ReadQuery(rain.haloQuery[0]);
  }
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = MiscEffectSet.effects[0];
  DrawObjects* o = Objects(d);
  if (!d || !fx || !o || !Technique(fx, "SunBillboard")) return;
  D3DXVECTOR3 l(0, 1, 0);
  {
    std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
    const WorldLight* sun = GetWorldLight(SunLightIndex);
    if (!sun) return;
    l = D3DXVECTOR3(sun->Direction[0], sun->Direction[1], sun->Direction[2]);
  }
  // A light without direction gives no place for the disc, and normalising it would be undefined.
  if (D3DXVec3Length(&l) <= 0.0f) return;
  D3DXVec3Normalize(&l, &l);
  const Camera cam = FrameCamera(d);
  const D3DXVECTOR3 at = cam.eye + l * 10000.0f;
  const bool moon = cv::moon != 0;
  const float discSize = moon ? 1500.0f : rain.sunSize;

  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetVertexDeclaration(o->spriteDecl);
  d->SetStreamSource(0, o->sprites, 0, kSpriteVertexBytes);
  d->SetIndices(o->quadIndices);
  const D3DXMATRIX wvp = cam.view * cam.projection;
  fx->SetMatrix("InvView", &cam.inverseView);
  fx->SetMatrix("WorldViewProj", &wvp);
  const D3DXVECTOR4 modulate(0.5f, 0.5f, 0.5f, 1.0f), soft(cv::zfar, 0, 0, 0), anim(1, 1, 0, 0);
  fx->SetVector("Modulate", &modulate);
  fx->SetVector("soft_param", &soft);
  fx->SetVector("AnimTex", &anim);
  d->SetTexture(0, nullptr);

  // Writes a sprite at the sun's place and commits its kind. It must be called inside the pass and
  // followed by its draw before the next call, since all sprites share the start of one buffer.
  auto sprite = [&](float size, uint32_t colour, float rotation, float kind) {
    if (!WriteSprite(*o, at, colour, size, rotation)) return false;
    const D3DXVECTOR4 k(kind, 0, 0, 0);
    fx->SetVector("RainParam", &k);
    fx->CommitChanges();
    return true;
  };
  // Draws even without a query, so the disc stays visible where occlusion queries aren't
  // available.
  auto measure = [&](IDirect3DQuery9* query) {
    if (query) query->Issue(D3DISSUE_BEGIN);
    d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    if (query) query->Issue(D3DISSUE_END);
  };
  InPass(fx, [&] {
    // The disc, counted once with the depth test and once without.
    if (sprite(discSize, 0xFFFFFFFFu, 0.0f, moon ? 1.0f : 0.0f)) {
      // Set only when both queries exist, since the ratio needs both counts.
      rain.sunPending = rain.sunQuery[0] && rain.sunQuery[1];
      measure(rain.sunQuery[0]);
      // The second draw ignores depth and writes no colour, giving the full size on screen without
      // brightening the disc twice. If 300 of 400 pixels pass, the ratio is 0.75.
      d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
      d->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
      measure(rain.sunQuery[1]);
      d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
      d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    }
    // The halo only measures.
    if (sprite(rain.haloSize, 0xFFFFFFFFu, 0.0f, 0.0f)) {
      rain.haloPending = rain.haloQuery[0] && rain.haloQuery[1];
      d->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
      measure(rain.haloQuery[0]);
      d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
      measure(rain.haloQuery[1]);
      d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
      d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    }
    // The moon gets its disc but no glare, and the fade values stay as they were.
    if (!moon) {
      d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
      const float ticks = WeatherFrameTicks();
      const float g = StepGlare(rain.glareStart, rain.glareTarget, rain.glareBlend,
                                GlareRatio(visibleSun, rain.sunPixels), ticks);
      if (sprite(8.0f * rain.sunSize, Grey(g), HeadingFromDirection(CameraViewDirection), 2.0f))
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
      // The halo's brightness is doubled and capped, so 0.3 gives 0.6 and anything from half
      // visible upwards gives full strength.
      const float h = StepGlare(rain.haloStart, rain.haloTarget, rain.haloBlend,
                                GlareRatio(visibleHalo, rain.haloPixels), ticks);
      if (sprite(4.0f * rain.haloSize, Grey(std::min(2.0f * h, 1.0f)), 0.0f, 3.0f))
        d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
      d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    }
  });
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

// --- snow ---

void SnowBox::Draw() {
  if (WeatherMode != 2 && activeFlakes == 0) return;
  // Entering snow mode with no active flakes brings in the full count at once. Once the mode has
  // changed, flakes that are still active go on being drawn.
  if (activeFlakes == 0 && WeatherMode == 2) activeFlakes = flakeCount;
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = MiscEffectSet.effects[0];
  DrawObjects* o = Objects(d);
  if (!d || !fx || !o || !flakeBuffer || activeFlakes <= 0 || !Technique(fx, "Snow")) return;
  const Camera cam = FrameCamera(d);
  // Unlike the drops in DrawRain, the flakes get no eye translation in this matrix; the eye is
  // passed separately as EyeVector.
  const D3DXMATRIX wvp = cam.view * cam.projection;
  fx->SetMatrix("WorldViewProj", &wvp);
  fx->SetMatrix("ShadowTrans", &Def_Rain.shadowTrans);
  const D3DXVECTOR4 eye(cam.eye.x, cam.eye.y, cam.eye.z, 1.0f);
  fx->SetVector("EyeVector", &eye);
  fx->SetMatrix("InvView", &cam.inverseView);
  const uint32_t a = cv::ambient;
  const D3DXVECTOR4 ambient(float((a >> 16) & 0xFF) / 255.0f, float((a >> 8) & 0xFF) / 255.0f,
                            float(a & 0xFF) / 255.0f, 1.0f);
  fx->SetVector("Ambient", &ambient);
  // The effect's array has 32 entries and only the first, the sun's colour, is filled. The rest
  // stay zero so that no stale stack values reach the shader.
  D3DXVECTOR4 lights[32];
  std::memset(lights, 0, sizeof lights);
  {
    std::lock_guard<std::recursive_mutex> lock(LightTableMutex());
    if (const WorldLight* sun = GetWorldLight(SunLightIndex))
      lights[0] = D3DXVECTOR4(sun->CurrentColour[0], sun->CurrentColour[1], sun->CurrentColour[2], 1.0f);
  }
  fx->SetVectorArray("Lights", lights, 32);
  D3DXVECTOR3 side(cam.view._11, 0.0f, cam.view._31);
  if (D3DXVec3Length(&side) > 0.0f) D3DXVec3Normalize(&side, &side);
  const D3DXVECTOR4 param(side.x * 15.0f, 0.0f, side.z * 15.0f, 15.0f), dir(0, -15.0f, 0, 0);
  fx->SetVector("RainParam", &param);
  fx->SetVector("RainDir", &dir);
  d->SetTexture(0, Def_Rain.depthMap);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x7);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetVertexDeclaration(o->pointDecl);
  d->SetStreamSource(0, flakeBuffer, 0, 12);
  d->SetStreamSource(1, o->corners, 0, 8);
  d->SetIndices(o->quadIndices);
  // Limited to the number of quads in the shared index and corner buffers, as for the rain drops.
  const UINT flakes = UINT(std::min<int32_t>(activeFlakes, int32_t(kQuadCapacity)));
  InPass(fx, [&] { d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, flakes * 4, 0, flakes * 2); });
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  d->SetStreamSource(1, nullptr, 0, 0);
}

/*
 * Builds, places and stores the water surfaces, and answers which one a segment hits.
 * BuildWaterSurfaces reads the level through the bound row callbacks, fills the shared list and
 * has attachSurface place each entry; PlaceWaterSurface then writes the mesh, corners and bounds
 * that drawing and FindWaterHit rely on. The rows must therefore be bound before a build. Drawing
 * goes out through hooks, and this code advances texture time only when AdvanceWaterFrames is
 * called.
 */
#include "render/WaterSurfaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "LUA/LogMgr.h"
#include "core/Config.h"
#include "core/MathUtil.h"
#include "core/MathUtilTangent.h"
#include "render/RenderDevice.h"
#include "render/TextureTables.h"

std::vector<WaterSurface> WaterSurfaces;
float WaterBumpMatrices[2][4] = {};

// A plain flag, not a thread lock: it marks the vertices as being written. While it is set
// PlaceWaterSurface returns without moving the surface, so each successful Lock needs its Unlock.
WaterVertex* WaterSurface::Lock() {
  if (locked) return nullptr;
  locked = true;
  return vertices.data();
}

// The pointer goes into the shared vector, so do not keep it across a build or release. Negative
// values are refused before the cast, which would turn them into huge indices.
WaterSurface* GetWaterSurface(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= WaterSurfaces.size()) return nullptr;
  return &WaterSurfaces[static_cast<size_t>(index)];
}

namespace {
WaterVolumeRows g_waterRows;
WaterDrawHooks g_drawHooks;
int32_t g_waveTexture = -1;

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void Store(float* out, const D3DXVECTOR3& v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }

// Bounds of the drawn vertices.
template <typename Vertex>
void Bound(WaterSurface& w, const std::vector<Vertex>& vertices) {
  // Starts inside out, so the first vertex replaces both limits. Callers pass at least four
  // vertices; an empty list would leave the bounds inverted.
  w.boundsMax = D3DXVECTOR3(-1e9f, -1e9f, -1e9f);
  w.boundsMin = D3DXVECTOR3(1e9f, 1e9f, 1e9f);
  for (const Vertex& v : vertices)
    for (int k = 0; k < 3; ++k) {
      w.boundsMax[k] = std::max(w.boundsMax[k], v.position[k]);
      w.boundsMin[k] = std::min(w.boundsMin[k], v.position[k]);
    }
  w.boundsCentre = (w.boundsMax + w.boundsMin) * 0.5f;
  w.boundsHalf = (w.boundsMax - w.boundsMin) * 0.5f;
}

// Two triangles per four vertices from b: (b+2, b+1, b) and (b+2, b, b+3).
void CellIndices(uint16_t* out, uint32_t b) {
  // The largest index is b + 3, so b may be at most 65532. For b = 4 the six indices are 6, 5, 4
  // and 6, 4, 7.
  const uint16_t i = uint16_t(b);
  out[0] = uint16_t(i + 2), out[1] = uint16_t(i + 1), out[2] = i;
  out[3] = uint16_t(i + 2), out[4] = i, out[5] = uint16_t(i + 3);
}
}  // namespace

// Rebuilds the whole mesh from the box, for the first placing and for later moves alike. It does
// nothing while the surface is locked.
void PlaceWaterSurface(WaterSurface& w, const WaterPlacement& place) {
  if (w.locked) return;
  const D3DXVECTOR3& p = place.position;
  const D3DXVECTOR3& h = place.halfExtents;
  if (!Finite(p) || !Finite(h) || !std::isfinite(place.yaw) || !std::isfinite(place.pitch) ||
      !std::isfinite(place.roll)) {
    ENGINE_LOG(3, "level volume %d: the volume's box is not finite; no water", w.volume);
    // Not in use and without vertices, the surface is skipped by the draws, the hit test and the
    // reflections until a finite box is placed.
    w.inUse = false;
    w.vertices.clear();
    w.gridVertices.clear();
    w.indices.clear();
    return;
  }
  w.locked = true;
  w.centre = p;
  w.topCentre = D3DXVECTOR3(p.x, p.y + h.y, p.z);
  D3DXMATRIX rotation;
  D3DXMatrixRotationYawPitchRoll(&rotation, place.yaw, place.pitch, place.roll);

  // The top face as one quad, kept for every surface (corners, quad passes).
  const D3DXVECTOR3 offsets[4] = {{h.x, h.y, h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}, {-h.x, h.y, h.z}};
  D3DXVECTOR3 turned[4];
  float minX = 1e9f, minZ = 1e9f;
  for (int i = 0; i < 4; ++i) {
    // Turned about the box's centre; the position is added later, so the texture coordinates below
    // do not depend on where the volume lies.
    D3DXVec3TransformCoord(&turned[i], &offsets[i], &rotation);
    minX = std::min(minX, turned[i].x);
    minZ = std::min(minZ, turned[i].z);
  }
  constexpr float kTexelScale = 0.00125f;  // one repeat per 800 units
  // Measured from the smallest turned x and z. An unturned box with half extents of 400 spans 800
  // units, so corner 0 gets 800 * 0.00125 = 1 on both axes. The fixed zeros belong to the corners
  // that lie on those minimum sides in an unturned box.
  const float uvs[4][2] = {{(turned[0].x - minX) * kTexelScale, (turned[0].z - minZ) * kTexelScale},
                           {(turned[1].x - minX) * kTexelScale, 0.0f},
                           {0.0f, 0.0f},
                           {0.0f, (turned[3].z - minZ) * kTexelScale}};
  // The second set spans the face exactly once, whatever its size.
  static const float kUv2[4][2] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
  w.vertices.assign(4, WaterVertex{});
  WaterVertex* v = w.vertices.data();
  for (int i = 0; i < 4; ++i) {
    const D3DXVECTOR3 world = turned[i] + p;
    Store(v[i].position, world);
    Store(v[i].normal, D3DXVECTOR3(0, 1, 0));
    for (uint8_t& c : v[i].colour) c = 255;
    v[i].uv[0] = uvs[i][0], v[i].uv[1] = uvs[i][1];
    v[i].uv2[0] = kUv2[i][0], v[i].uv2[1] = kUv2[i][1];
    // FindWaterHit tests these corners, so they are filled for grid surfaces too.
    w.corners[i] = world;
  }
  for (int i = 0; i < 4; ++i)
    ComputeTriangleTangent(v[0].position, v[1].position, v[2].position, v[0].uv, v[1].uv, v[2].uv, v[i].normal,
                           v[i].tangent, v[i].binormal);

  if (w.settings.shaderWater) {
    // N x N cells over the top face, each with its own four vertices in the
    // quad's corner order; texture coordinates step 1/N across the face.
    const uint32_t n = std::max<uint32_t>(1, std::min<uint32_t>(w.gridCells, 128));
    // At the limit n = 128 this makes 4 * 128 * 128 = 65536 vertices, whose last index, 65535, is
    // the largest 16 bits can hold.
    w.gridVertices.assign(size_t(4) * n * n, WaterGridVertex{});
    w.indices.assign(size_t(6) * n * n, 0);
    D3DXVECTOR3 up(0, 1, 0), normal;
    // The face is flat, so one turned normal serves the whole grid.
    D3DXVec3TransformNormal(&normal, &up, &rotation);
    const float step = 1.0f / float(n);
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t j = 0; j < n; ++j) {
        // First vertex of the cell: with n = 4, i = 1 and j = 2 it is 4 * 6 = 24. Cells share no
        // vertices.
        const uint32_t b = 4 * (i * n + j);
        WaterGridVertex* g = &w.gridVertices[b];
        const float u0 = float(i) * step, u1 = float(i + 1) * step;
        const float t0 = float(j) * step, t1 = float(j + 1) * step;
        const float cell[4][2] = {{u1, t1}, {u1, t0}, {u0, t0}, {u0, t1}};
        for (int k = 0; k < 4; ++k) {
          // Maps 0 to 1 onto the full width: with h.x = 100, a coordinate of 0.25 gives -100 + 50
          // = -50.
          const D3DXVECTOR3 local(-h.x + 2.0f * h.x * cell[k][0], h.y, -h.z + 2.0f * h.z * cell[k][1]);
          D3DXVECTOR3 world;
          D3DXVec3TransformCoord(&world, &local, &rotation);
          Store(g[k].position, world + p);
          Store(g[k].normal, normal);
          g[k].uv[0] = cell[k][0], g[k].uv[1] = cell[k][1];
        }
        for (int k = 0; k < 4; ++k)
          ComputeTriangleTangent(g[0].position, g[1].position, g[2].position, g[0].uv, g[1].uv, g[2].uv, g[k].normal,
                                 g[k].tangent, g[k].binormal);
        CellIndices(&w.indices[size_t(6) * (i * n + j)], b);
      }
    Bound(w, w.gridVertices);
  } else {
    // Drops any earlier grid, so the six indices belong to the quad alone.
    w.gridVertices.clear();
    w.indices.assign(6, 0);
    CellIndices(w.indices.data(), 0);
    Bound(w, w.vertices);
  }
  w.inUse = true;
  w.locked = false;
}

// Stores a copy and builds nothing; the functions behind the pointers must still be valid at the
// next build.
void SetWaterVolumeRows(const WaterVolumeRows& rows) { g_waterRows = rows; }

void CheckWaterSettings(WaterVolumeSettings& s, int32_t volume) {
  // The size is just logged here; the build cuts it through WaterGridCells.
  if (s.gridSize > 128) ENGINE_LOG(1, "level volume %d: water grid size %u", volume, s.gridSize);
  if (!Finite(s.reflectionOffset)) {
    ENGINE_LOG(1, "level volume %d: water reflection offset not finite, 0 used", volume);
    s.reflectionOffset = D3DXVECTOR3(0, 0, 0);
  }
  // Looks for the closing zero within the 128 bytes, since the name is later passed on as a C
  // string and reading would run past the array.
  if (s.hasOwnTexture && !std::memchr(s.ownTexture, 0, sizeof s.ownTexture)) {
    ENGINE_LOG(1, "level volume %d: water texture name has no end; no own texture", volume);
    s.hasOwnTexture = 0;
    s.ownTexture[0] = 0;
  }
}

// Replaces the whole list, so earlier surface pointers and indices no longer hold. Without water
// rows the list stays empty and no texture is loaded.
void BuildWaterSurfaces() {
  WaterSurfaces.clear();
  const WaterVolumeRows& r = g_waterRows;
  // Counting, testing and attaching are all required; if one is unbound the level counts as having
  // no rows.
  const size_t rows = r.count && r.isWater && r.attachSurface ? r.count() : 0;
  size_t water = 0;
  // Counted first, so one reserve covers the list and it does not move while surfaces are added
  // and attached.
  for (size_t i = 0; i < rows; ++i) water += r.isWater(i) ? 1 : 0;
  if (water == 0) return;
  WaterTextureSettings texture;
  if (r.texture) r.texture(texture);
  // Textures only with a device (the level's tools and tests build without).
  const bool device = RenderDevice.device != nullptr;
  if (device) g_waveTexture = CreateMdlTexture("textures/WATER/new/waves.dds");
  WaterSurfaces.reserve(water);
  for (size_t i = 0; i < rows; ++i) {
    if (!r.isWater(i)) continue;
    WaterSurface surface;
    surface.volume = static_cast<int32_t>(i);
    if (r.settings) r.settings(i, surface.settings);
    CheckWaterSettings(surface.settings, surface.volume);
    surface.gridCells = WaterGridCells(surface.settings.gridSize);
    surface.cubeRebuild = NewRendererSwitch;
    if (device) {
      if (surface.settings.hasOwnTexture) {
        surface.ownTexture = CreateMdlTexture(surface.settings.ownTexture, 0, 0.0f, 0, D3DFMT_DXT1);
        // If the texture cannot be made the flag is dropped, and the surface is drawn by the soft
        // pass instead of the own-texture pass.
        if (surface.ownTexture == -1) surface.settings.hasOwnTexture = 0;
      }
      surface.waterTexture =
          CreateMdlTexture(texture.path, texture.normalMapKey, NewRendererSwitch ? 8.0f : 2.0f);
    } else {
      surface.settings.hasOwnTexture = 0;
    }
    // Both names share one texture set and one speed but keep separate times, one for each of the
    // two drawing steps.
    surface.frameTexture = surface.waterTexture;
    surface.waterSpeed = surface.frameSpeed = texture.animationSpeed;
    const int32_t index = static_cast<int32_t>(WaterSurfaces.size());
    WaterSurfaces.push_back(surface);
    // Comes after the push, because the callback finds the surface by its index in order to place
    // it.
    r.attachSurface(i, index);
  }
}

void ReleaseWaterSurfaces() { WaterSurfaces.clear(); }

int32_t WaterWaveTexture() { return g_waveTexture; }

void SetWaterDrawHooks(const WaterDrawHooks& hooks) { g_drawHooks = hooks; }
// A missing hook or an empty list makes this and the two calls below return at once.
void DrawWaterSurfaces() {
  if (g_drawHooks.drawQuads && !WaterSurfaces.empty()) g_drawHooks.drawQuads();
}
void DrawWaterSurfacesShader() {
  if (g_drawHooks.drawShader && !WaterSurfaces.empty()) g_drawHooks.drawShader();
}
void UpdateWaterReflections() {
  if (g_drawHooks.updateReflections && !WaterSurfaces.empty()) g_drawHooks.updateReflections();
}

uint32_t WaterGridCells(uint32_t gridSize) {
  constexpr uint32_t kMaxCells = 128;
  if (gridSize == 0) return 1;
  if (gridSize > kMaxCells) {
    ENGINE_LOG(1, "water grid of %u cells per side cut to %u", gridSize, kMaxCells);
    return kMaxCells;
  }
  return gridSize;
}

// Changes the caller's time in place. With 8 frames, a time of 2 and a step of 0.25 give time
// 2.25, frame 2, next 3 and weight 3 - 2.25 = 0.75.
WaterFramePair AdvanceWaterFrames(float& time, float speed, float ticks, int32_t frameCount) {
  WaterFramePair pair;
  if (frameCount <= 1) return pair;
  // Written as a negation so that a NaN time is reset as well as a negative one.
  if (!(time >= 0.0f)) time = 0.0f;
  const float step = speed * ticks;
  // An infinite or NaN step is left out, which keeps the stored time usable.
  if (std::isfinite(step)) time += step;
  // Starts again at 0 and drops the surplus: with 8 frames, 7.9 + 0.3 gives 0, not 0.2.
  if (!(time < float(frameCount))) time = 0.0f;
  pair.frame = int32_t(time);
  pair.next = pair.frame + 1 >= frameCount ? 0 : pair.frame + 1;
  pair.weight = float(pair.frame + 1) - time;
  return pair;
}

// Checks each surface's bounds against the segment's box, then its two top triangles, and keeps
// the nearest hit. The direction must have unit length, because the hit distance is compared with
// the segment's length. On a miss the outputs are left untouched.
int FindWaterHit(const D3DXVECTOR3& start, const D3DXVECTOR3& direction, const D3DXVECTOR3& end,
                 D3DXVECTOR3* point, uint8_t* material, D3DXVECTOR3* normal, uint32_t* colour) {
  D3DXVECTOR3 lo, hi;
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::min(start[k], end[k]);
    hi[k] = std::max(start[k], end[k]);
  }
  const D3DXVECTOR3 centre = (lo + hi) * 0.5f, half = (hi - lo) * 0.5f;
  const D3DXVECTOR3 span = end - start;
  const float length = D3DXVec3Length(&span);
  bool found = false;
  float nearest = 0.0f;
  D3DXVECTOR3 hitNormal(0, 1, 0);
  // The same corner order as CellIndices with b = 0, so the tested triangles match the drawn quad.
  static const int kTop[6] = {2, 1, 0, 2, 0, 3};
  for (const WaterSurface& w : WaterSurfaces) {
    if (!w.inUse) continue;
    bool overlap = true;
    // Boxes overlap when their centres are no further apart on each axis than the two half sizes
    // together; touching counts. Centres 30 apart with halves of 10 and 15 miss, since 30 > 25.
    for (int k = 0; k < 3 && overlap; ++k)
      overlap = std::fabs(w.boundsCentre[k] - centre[k]) <= w.boundsHalf[k] + half[k];
    if (!overlap) continue;
    for (int tri = 0; tri < 2; ++tri) {
      const D3DXVECTOR3& a = w.corners[kTop[3 * tri]];
      const D3DXVECTOR3& b = w.corners[kTop[3 * tri + 1]];
      const D3DXVECTOR3& c = w.corners[kTop[3 * tri + 2]];
      float t = 0.0f;
      // Hits past the segment's end or behind the nearest one so far are dropped; an equally near
      // one replaces it.
      if (!RayTriangle(start, direction, a, b, c, 1e-12f, t) || t > length || (found && t > nearest)) continue;
      found = true;
      nearest = t;
      const D3DXVECTOR3 e1 = b - a, e2 = c - a;
      D3DXVec3Cross(&hitNormal, &e1, &e2);
    }
  }
  if (!found) return 0;
  // Normalised once for the winning triangle, since the cross product's length depends on the
  // triangle's area.
  D3DXVec3Normalize(&hitNormal, &hitNormal);
  // Each output is optional and skipped when its pointer is null.
  if (point) *point = start + direction * nearest;
  if (material) *material = 7;
  if (normal) *normal = hitNormal;
  if (colour) *colour = 0x80808080u;
  return 1;
}

/*
 * Walks the main map's nodes and polygons, scatters grass models over suitable floors and turns
 * each polygon's models into one vertex and one index buffer. PlaceLevelGrass picks the polygons,
 * PlantPolygon finds the positions with downward and vertical rays, and BakePolygon writes the
 * world-space geometry through FillVertices and FillIndices. The instance list and the totals V
 * and T must stay in step, because the buffers are sized from the totals and filled from the list.
 * LevelGrass mirrors the map's node and polygon indexes, so a lookup needs no search. The map has
 * to be loaded, with flags, bounds and materials derived, before placement runs.
 */
#include "world/GrassPlacement.h"

#include <cstring>

#include "base/log/LogMgr.h"
#include "core/ConsoleVars.h"
#include "base/math/MathUtilRandom.h"
#include "platform/d3d9/d3d9.h"
#include "world/GrassModelSlots.h"
#include "device/RenderDevice.h"
#include "device/LevelFileTextures.h"
#include "world/CollisionQueries.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelMapFile.h"
#include "world/LevelText.h"
#include "world/MapRenderSetup.h"
#include "world/SceneFile.h"

std::vector<std::vector<PolygonGrass>> LevelGrass;
uint32_t LevelGrassInstanceCount = 0;

namespace {

// A material's kind list ends at the first 255 or after this many entries, whichever comes first.
constexpr uint32_t kMaxGrassKinds = 10;
constexpr uint8_t kGrassKindEnd = 255;
constexpr float kRayHeightAboveBounds = 100.0f;
constexpr float kClearanceStart = 2.0f;  // the blocking rays start just above the floor

void ReleasePolygonGrass(PolygonGrass& g) {
  // The live counters drop only for buffers that exist, and the reset at the end clears pointers
  // and counts, so releasing an already empty record changes nothing.
  if (g.vertexBuffer) {
    SafeRelease(g.vertexBuffer);
    --LiveVertexBuffers;
  }
  if (g.indexBuffer) {
    SafeRelease(g.indexBuffer);
    --LiveIndexBuffers;
  }
  g = PolygonGrass();
}

// The floor height under (x, z): the ray from y0 straight down at the
// polygon's first triangle and, for a quad, its second. False on a miss.
bool DropOntoPolygon(const MapNode& node, const MapPolygon& p, float x, float y0, float z, float& y) {
  // The sum is taken in size_t, so a large first index cannot wrap around and pass the test.
  const uint32_t first = p.firstVertex;
  if (size_t(first) + p.VertexCount() > node.vertices.size()) return false;
  auto at = [&](uint32_t i) { return D3DXVECTOR3(node.vertices[first + i].position); };
  const D3DXVECTOR3 origin(x, y0, z), down(0, -1, 0);
  float u = 0, v = 0, distance = 0;
  // The two corner sets, 0-1-2 and 1-2-3, are the same halves of a quad that the map reader puts
  // into its floor lists.
  D3DXVECTOR3 a = at(2), b = at(1), c = at(0);
  bool hit = D3DXIntersectTri(&a, &b, &c, &origin, &down, &u, &v, &distance);
  if (!hit && (p.flags & kPolyQuad)) {
    a = at(1), b = at(2), c = at(3);
    hit = D3DXIntersectTri(&a, &b, &c, &origin, &down, &u, &v, &distance);
  }
  if (!hit) return false;
  // The ray direction has length 1, so the hit distance is in world units and can be subtracted
  // directly.
  y = y0 - distance;
  return true;
}

// Something solid of the grass groups between 2 and 202 units above the
// point, tested both ways so one-sided shapes count whichever way they face.
bool ClearanceBlocked(float x, float y, float z) {
  // For a floor at y = 10 the rays run between y = 12 and y = 212. Starting above the floor keeps
  // the planted polygon itself from counting as an obstacle.
  const float high[3] = {x, y + kClearanceStart + kGrassClearance, z};
  const float low[3] = {x, y + kClearanceStart, z};
  return RayBlocked(high, low, kGrassRayGroups) || RayBlocked(low, high, kGrassRayGroups);
}

float Draw() { return float(EngineRand()); }

// Lays the jittered grid over the polygon's bounds; accepted instances go to
// `out`, their vertex and triangle totals to V and T.
void PlantPolygon(const MapNode& node, const MapPolygon& p, const PolygonBounds& bounds, const uint8_t* kinds,
                  uint32_t kindCount, float step, std::vector<GrassInstance>& out, uint32_t& V, uint32_t& T) {
  const float y0 = bounds.max.y + kRayHeightAboveBounds;
  float z = bounds.min.z;
  for (;;) {
    float x = bounds.min.x;
    for (;;) {
      // A grid point takes its kind and four jitter draws even when nothing is planted there;
      // scale and yaw are drawn only for accepted points. Changing this order changes the layout
      // that a given random sequence produces.
      const uint8_t kind = kinds[RandomInt(float(kindCount))];
      const float r1 = Draw(), r2 = Draw();
      // With draws of 0 to 32767 the difference over 65534 lies within -0.5 to 0.5, so the offset
      // reaches one whole step either way. Points can therefore fall outside the polygon, which
      // the drop ray then rejects.
      const float px = x + (r1 - r2) * (1.0f / 65534.0f) * step * 2.0f;
      const float r3 = Draw(), r4 = Draw();
      const float pz = z + (r3 - r4) * (1.0f / 65534.0f) * step * 2.0f;
      float py = 0;
      // A kind outside the slot table plants nothing.
      if (kind < kGrassModelSlotCount && DropOntoPolygon(node, p, px, y0, pz, py) &&
          !ClearanceBlocked(px, py, pz)) {
        // With the same draw range the scale lies between 0.75 and 1.25, and the yaw below covers
        // 0 to 6.28 radians.
        const float f = 1.0f + (Draw() - Draw()) * (1.0f / 65534.0f) * 0.5f;
        const float yaw = Draw() * (1.0f / 32767.0f) * 6.28f;
        const GrassModelSlot& slot = GrassModelSlots[kind];
        D3DXMATRIX scale, rotation, translation, m;
        D3DXMatrixScaling(&scale, f, f, f);
        D3DXMatrixRotationY(&rotation, yaw);
        D3DXMatrixTranslation(&translation, px, py, pz);
        // Row-vector order: base matrix, scale, rotation, then translation. Translating last keeps
        // scale and yaw from moving the model off its floor point.
        D3DXMatrixMultiply(&m, &slot.baseMatrix, &scale);
        D3DXMatrixMultiply(&m, &m, &rotation);
        D3DXMatrixMultiply(&m, &m, &translation);
        GrassInstance g;
        g.world = m;
        g.kind = kind;
        g.colour = 0xFFFFFFFFu;
        out.push_back(g);
        V += slot.VertexCount();
        T += slot.TriangleCount();
        ++LevelGrassInstanceCount;
      }
      // The caps are tested after planting, so the list stops at exactly 2048 instances, while V
      // may pass its cap by the vertices of the last model.
      if (out.size() >= kGrassInstancesPerPolygon || V > kGrassVerticesPerPolygon) return;
      const float next = x + step;
      if (!(next > x)) return;  // the step no longer moves x (huge coordinates)
      x = next;
      // The negated comparison also ends the row when a bound is NaN. Since the test follows the
      // planting, a polygon narrower than one step still gets one try per row.
      if (!(x <= bounds.max.x)) break;
    }
    if (V > kGrassVerticesPerPolygon) return;
    const float next = z + step;
    if (!(next > z)) return;
    z = next;
    if (!(z <= bounds.max.z)) return;
  }
}

void FillVertices(void* dest, const std::vector<GrassInstance>& instances, bool deferred) {
  uint8_t* out = static_cast<uint8_t*>(dest);
  for (const GrassInstance& g : instances) {
    const GrassModelSlot& slot = GrassModelSlots[g.kind];
    for (uint32_t i = 0; i < slot.VertexCount(); ++i) {
      const GrassModelVertex& mv = slot.vertices[i];
      const D3DXVECTOR3 position(mv.position), normal(mv.normal);
      D3DXVECTOR3 wp, wn;
      D3DXVec3TransformCoord(&wp, &position, &g.world);
      const float h = i < slot.heightFactor.size() ? slot.heightFactor[i] : 0.0f;
      const float sway = i < slot.swayWeight.size() ? slot.swayWeight[i] : 0.0f;
      // Nine words are the larger layout. Deferred writes 3 + 3 + 3 words, or 36 bytes, and
      // fixed-function 3 + 1 + 3, or 28 bytes; both must match the stride chosen in BakePolygon.
      float words[9];
      size_t n = 0;
      words[n++] = wp.x, words[n++] = wp.y, words[n++] = wp.z;
      if (deferred) {
        // Translation does not affect a normal, but the instance's scale does: the result is
        // stored without being normalised again.
        D3DXVec3TransformNormal(&wn, &normal, &g.world);
        words[n++] = wn.x, words[n++] = wn.y, words[n++] = wn.z;
      } else {
        // Maps a height factor of -1 to 1 onto grey 0 to 255: a factor of 0 gives 127.5, cut to
        // 127. The deferred layout carries no such colour.
        const uint32_t c = uint32_t((h + 1.0f) / 2.0f * 255.0f) & 0xFF;
        const uint32_t colour = 0xFF000000u | (c << 16) | (c << 8) | c;
        // Copying the bytes keeps the colour's bit pattern; a float assignment would convert its
        // value.
        std::memcpy(&words[n++], &colour, 4);
      }
      words[n++] = mv.u, words[n++] = mv.v, words[n++] = sway;
      std::memcpy(out, words, n * 4);
      out += n * 4;
    }
  }
}

void FillIndices(void* dest, const std::vector<GrassInstance>& instances, bool index32) {
  uint32_t base = 0, k = 0;
  for (const GrassInstance& g : instances) {
    const GrassModelSlot& slot = GrassModelSlots[g.kind];
    const uint32_t count = slot.TriangleCount() * 3;
    for (uint32_t i = 0; i < count; ++i, ++k) {
      // Model indices start at 0 for each instance, so they are shifted by the vertices already
      // written. After a model of 40 vertices, index 3 of the next becomes 43.
      const uint32_t index = slot.indices[i] + base;
      if (index32)
        static_cast<uint32_t*>(dest)[k] = index;
      else
        static_cast<uint16_t*>(dest)[k] = uint16_t(index);
    }
    base += slot.VertexCount();
  }
}

// Bakes the polygon's instances into its two buffers and sets its counts.
void BakePolygon(IDirect3DDevice9* device, PolygonGrass& grass, const std::vector<GrassInstance>& instances,
                 uint32_t V, uint32_t T) {
  // Read once, so that stride, vertex format and fill layout agree within the polygon.
  const bool deferred = cv::deffered != 0;
  if (device && V > 0) {
    const UINT stride = deferred ? kGrassDeferredVertexSize : kGrassFixedVertexSize;
    const DWORD fvf = deferred ? 0 : (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    if (FAILED(device->CreateVertexBuffer(V * stride, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED,
                                          &grass.vertexBuffer, nullptr))) {
      ENGINE_LOG(3, "grass vertex buffer of %u vertices could not be created", V);
      grass.vertexBuffer = nullptr;
      return;
    }
    ++LiveVertexBuffers;
    void* data = nullptr;
    if (SUCCEEDED(grass.vertexBuffer->Lock(0, 0, &data, 0))) {
      FillVertices(data, instances, deferred);
      grass.vertexBuffer->Unlock();
    }
  }
  if (device && T > 0) {
    // At 65535 vertices the highest index is 65534 and 16 bits are used; from 65536 vertices on
    // the indices take 4 bytes each.
    grass.index32 = V >= 65536 ? 1 : 0;
    const UINT bytes = T * 3 * (grass.index32 ? 4 : 2);
    if (FAILED(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, grass.index32 ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                         D3DPOOL_MANAGED, &grass.indexBuffer, nullptr))) {
      ENGINE_LOG(3, "grass index buffer of %u triangles could not be created", T);
      grass.indexBuffer = nullptr;
      // Drops the finished vertex buffer too, so a polygon never keeps vertices without indices,
      // and its counts stay 0.
      ReleasePolygonGrass(grass);
      return;
    }
    ++LiveIndexBuffers;
    void* data = nullptr;
    if (SUCCEEDED(grass.indexBuffer->Lock(0, 0, &data, 0))) {
      FillIndices(data, instances, grass.index32 != 0);
      grass.indexBuffer->Unlock();
    }
  }
  grass.vertexCount = V;
  grass.triangleCount = T;
  LevelPolygonCount += T;
}

}  // namespace

void ReleaseLevelGrass() {
  for (auto& node : LevelGrass)
    for (PolygonGrass& g : node) ReleasePolygonGrass(g);
  // Swapping with an empty vector gives the storage back, which clear() would keep. Pointers from
  // FindPolygonGrass end here.
  std::vector<std::vector<PolygonGrass>>().swap(LevelGrass);
}

const PolygonGrass* FindPolygonGrass(uint32_t node, uint32_t polygon) {
  if (node >= LevelGrass.size() || polygon >= LevelGrass[node].size()) return nullptr;
  return &LevelGrass[node][polygon];
}

void PlaceLevelGrass() {
  // Releasing comes before the early returns, so a level without grass does not keep the previous
  // level's buffers.
  ReleaseLevelGrass();
  LevelGrassInstanceCount = 0;
  LevelMap& map = LevelMaps[0];
  // The map reader raises its grass switch with every map it loads, so a
  // loaded main map stands for it.
  if (!LevelGrassSwitch && !map.loaded) return;
  if (cv::grass == 0 || !LevelHasGrass || MapSlotKind != 0 || map.nodes.empty()) return;
  // A higher density means a finer grid: 100 gives a step of 30 units, 30 gives a step of 100.
  const float step = float(130 - LevelSettings.grassDensity);
  if (!(step > 0.0f)) {
    // A density of 130 or more leaves no grid to walk.
    ENGINE_LOG(3, "GRASS_DENSITY %d leaves no grass grid step: no grass planted", LevelSettings.grassDensity);
    return;
  }
  IDirect3DDevice9* device = MapLoadDevice ? MapLoadDevice : RenderDevice.device;

  std::vector<GrassInstance> instances;
  // Reserved above the cap of 2048 instances per polygon, so the list reused by all polygons does
  // not reallocate.
  instances.reserve(kGrassWorkInstances);
  LevelGrass.resize(map.nodes.size());
  for (size_t ni = 0; ni < map.nodes.size(); ++ni) {
    const MapNode& node = map.nodes[ni];
    LevelGrass[ni].assign(node.polygons.size(), PolygonGrass());
    for (size_t pi = 0; pi < node.polygons.size(); ++pi) {
      // Drawn before the filters below, so polygons without grass advance the random sequence as
      // well.
      EngineRand();  // one draw per polygon, discarded
      const MapPolygon& p = node.polygons[pi];
      const MapMaterial* material = PolygonMaterial(map, p);
      if (!material || !(material->flags & 0x3) || !(p.flags & kPolyFloor)) continue;
      if (pi >= node.polygonBounds.size()) continue;
      uint32_t kindCount = 0;
      while (kindCount < kMaxGrassKinds && material->grassDensity[kindCount] != kGrassKindEnd) ++kindCount;
      if (kindCount == 0) continue;

      instances.clear();
      uint32_t V = 0, T = 0;
      PlantPolygon(node, p, node.polygonBounds[pi], material->grassDensity, kindCount, step, instances, V, T);
      BakePolygon(device, LevelGrass[ni][pi], instances, V, T);
    }
  }
}

/*
 * Cuts square marks out of nearby surfaces and draws them in batches. AddDecalAt claims a slot,
 * then sends level polygons and after them model triangles through BuildDecalPolygon, which
 * projects, clips and splits each into quads stored in the slot; the atlas cell is applied to the
 * u and v last. DrawDecals copies the visible slots into one batch per kind and draws each batch
 * with a shared index list. Placing, clearing and drawing all hold DecalListLock. A kind must have
 * been through SetDecalKind before its decals show.
 */
#include "render/Decals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "LUA/LogMgr.h"
#include "core/DeviceSetup.h"
#include "core/MathUtilRandom.h"
#include "core/MathUtilTangent.h"
#include "persons/ModelFile.h"
#include "persons/ModelTable.h"
#include "platform/d3d9/d3d9.h"
#include "render/FrameClock.h"
#include "render/FrameDrawCounters.h"
#include "render/KeptDrawStates.h"
#include "render/RenderDevice.h"
#include "render/TextureTables.h"
#include "render/ViewFrustum.h"
#include "world/CollisionQueries.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"

DecalKind DecalKinds[kDecalKindCount];
DecalListRecord DecalList;
std::mutex DecalListLock;

namespace {

LevelMap* g_map = nullptr;
DecalSurfaceColourPass g_surfaceColourPass = nullptr;

// One more than the highest slot AddDecalAt has written since the last
// clear: the slots above it are as the clear (or the zeroed list at start)
// left them, so a clear need not touch their pages.
uint32_t g_slotsWritten = 0;

LevelMap& DecalMap() { return g_map ? *g_map : LevelMaps[0]; }

float Now() { return float(SceneClock.load(std::memory_order_relaxed)); }

// Measured on SceneClock, like the birth time it is compared with.
float Lifetime(uint8_t kind) { return kind == 0 ? 30.0f : kind == 4 ? 120.0f : 60.0f; }

// Materials on which AddDecalAt may turn a kind 0 decal into the large kind 4.
bool LargeVariantMaterial(uint8_t m) {
  return m == 1 || m == 2 || m == 6 || m == 8 || m == 9 || m == 17 || m == 19;
}

// Finds where the segment a-b meets the edge, as a fraction t of its length: for edge 1 with a.u =
// 0.5 and b.u = 1.5, t = 0.5. The clipped coordinate is set to the bound itself rather than
// interpolated, so rounding cannot leave the new corner just outside. The packed vectors come from
// a unchanged; BuildDecalPolygon fills them after clipping.
DecalVertex Crossing(const DecalVertex& a, const DecalVertex& b, int edge) {
  const bool onU = edge < 2;
  const float bound = (edge == 1 || edge == 3) ? 1.0f : 0.0f;
  const float va = onU ? a.u : a.v, vb = onU ? b.u : b.v;
  const float t = (vb == va) ? 0.0f : (bound - va) / (vb - va);
  DecalVertex c = a;
  for (int k = 0; k < 3; ++k) c.position[k] = a.position[k] + (b.position[k] - a.position[k]) * t;
  if (onU) {
    c.u = bound;
    c.v = a.v + (b.v - a.v) * t;
  } else {
    c.v = bound;
    c.u = a.u + (b.u - a.u) * t;
  }
  return c;
}

bool Inside(const DecalVertex& p, int edge) {
  switch (edge) {
    case 0: return p.u >= 0.0f;
    case 1: return p.u <= 1.0f;
    case 2: return p.v >= 0.0f;
    default: return p.v <= 1.0f;
  }
}

bool BoxContains(const D3DXVECTOR3& min, const D3DXVECTOR3& max, float widen, const D3DXVECTOR3& p) {
  return p.x >= min.x - widen && p.x <= max.x + widen && p.y >= min.y - widen && p.y <= max.y + widen &&
         p.z >= min.z - widen && p.z <= max.z + widen;
}

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Step 9: the level polygons near the centre.
void GatherLevel(LevelMap& map, Decal& d) {
  // A node can be listed by several cells; without this mark its polygons would be laid once for
  // each.
  std::vector<uint8_t> seen(map.nodes.size(), 0);
  for (const MapCell& cell : map.cells) {
    for (uint32_t n : cell.nodes) {
      if (n >= map.nodes.size() || seen[n]) continue;
      seen[n] = 1;
      const MapNode& node = map.nodes[n];
      const D3DXVECTOR3 toNode = d.centre - node.centre;
      if (node.halfDiagonalSq + d.sizeSquared < D3DXVec3LengthSq(&toNode)) continue;
      for (size_t i = 0; i < node.polygons.size(); ++i) {
        const MapPolygon& p = node.polygons[i];
        const MapMaterial* m = PolygonMaterial(map, p);
        // A polygon without a material still takes the decal. One that blends, scrolls its texture
        // or has surface material 23 does not.
        if (m && (m->blendKind != 0 || m->scrollU != 0.0f || m->scrollV != 0.0f || m->surfaceMaterial == 23)) continue;
        // Signed distance of the decal centre from the polygon's plane. With d.size 15, a centre 4
        // behind the plane passes and one 6 behind does not. The negated test also drops a NaN
        // distance.
        const float distance = D3DXVec3Dot(&p.normal, &d.centre) + p.planeD;
        if (!(distance >= -5.0f && distance <= d.size)) continue;
        // The bounds list may be shorter than the polygon list; a polygon without bounds goes
        // straight to the clipper.
        if (i < node.polygonBounds.size()) {
          const D3DXVECTOR3 toPoly = d.centre - node.polygonBounds[i].centre;
          if (node.polygonBounds[i].halfDiagonalSq + d.sizeSquared < D3DXVec3LengthSq(&toPoly)) continue;
        }
        const uint32_t count = p.VertexCount();
        if (size_t(p.firstVertex) + count > node.vertices.size()) continue;
        // The third and fourth vertices of a quad are exchanged so that the corners run round its
        // outline. The clipper cuts between neighbouring corners and needs that order.
        static const int kOrder[4] = {0, 1, 3, 2};
        D3DXVECTOR3 corners[4];
        for (uint32_t k = 0; k < count; ++k) {
          const float* q = node.vertices[p.firstVertex + uint32_t(count == 4 ? kOrder[k] : int(k))].position;
          corners[k] = D3DXVECTOR3(q[0], q[1], q[2]);
        }
        d.vertexCount += BuildDecalPolygon(corners, count, p.normal, d.centre, d.vertices + d.vertexCount, d.size);
        // One polygon adds at most 12 vertices, so starting from 109 or fewer the slot ends at 121
        // or fewer, within its 128. Raising the limit above 117 would break this.
        if (d.vertexCount >= kDecalGatherLimit) return;
      }
    }
  }
}

// Step 10: the triangles of the placed map models near the centre.
void GatherMapModels(LevelMap& map, Decal& d) {
  std::vector<uint8_t> seen(map.mapModels.size(), 0);
  for (const MapCell& cell : map.cells) {
    // Boxes are widened by the decal size, so a centre just outside a cell still reaches the
    // models in it.
    if (!BoxContains(cell.min, cell.max, d.size, d.centre)) continue;
    for (uint32_t i : cell.mapModels) {
      if (i >= map.mapModels.size() || seen[i]) continue;
      seen[i] = 1;
      const MapModelInstance& inst = map.mapModels[i];
      if (!BoxContains(inst.worldMin, inst.worldMax, d.size, d.centre)) continue;
      const int32_t index = inst.stored.modelIndex;
      const ModelRecord* model = (index >= 0 && index < kModelTableSize) ? ModelTable[index] : nullptr;
      // Models with more than one frame are left out, as only one set of positions is clipped
      // here.
      if (!model || model->noCollision || model->FrameCount > 1) continue;
      // Positions holds four floats per vertex, of which the first three are used.
      const size_t vertexCount = model->Positions.size() / 4;
      D3DXMATRIX world;
      std::memcpy(&world, inst.stored.world, sizeof(world));
      for (size_t t = 0; t + 2 < model->Triangles.size(); t += 3) {
        D3DXVECTOR3 p[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
          const uint16_t v = model->Triangles[t + size_t(k)];
          // A bad index drops this triangle only; the rest of the model is still used.
          if (v >= vertexCount) {
            valid = false;
            break;
          }
          const D3DXVECTOR3 local(&model->Positions[size_t(v) * 4]);
          D3DXVec3TransformCoord(&p[k], &local, &world);
        }
        if (!valid) continue;
        // The edge order decides which side is the front. Corners (0,0,0), (1,0,0), (0,1,0) give
        // the normal (0,0,-1); exchanging e1 and e2 would reverse it, and with it the distance
        // test below.
        const D3DXVECTOR3 e2 = p[2] - p[0], e1 = p[1] - p[0];
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &e2, &e1);
        // A triangle without area has no normal to scale to unit length.
        if (D3DXVec3LengthSq(&n) <= 0.0f) continue;
        D3DXVec3Normalize(&n, &n);
        const float distance = D3DXVec3Dot(&n, &d.centre) - D3DXVec3Dot(&n, &p[0]);
        // Allows 5 units more in front of the surface than GatherLevel does.
        if (!(distance >= -5.0f && distance <= d.size + 5.0f)) continue;
        d.vertexCount += BuildDecalPolygon(p, 3, n, d.centre, d.vertices + d.vertexCount, d.size);
        if (d.vertexCount >= kDecalGatherLimit) return;
      }
    }
  }
}

// Swapping with an empty vector gives the memory back, which clear() would not. DrawDecals takes a
// capacity of 0 to mean that the kind has no batch.
void ReleaseBuffer(DecalKind& k) { std::vector<DecalVertex>().swap(k.batch); }

// The quads' indices ((0, 1, 2), (2, 3, 0) each), for a whole kind batch.
const std::vector<uint32_t>& QuadIndices() {
  // Built once, at the first draw: 66660 / 4 = 16665 quads, so 99990 indices. The highest is
  // 66659, past the 16-bit limit of 65535, hence 32-bit indices.
  static const std::vector<uint32_t> indices = [] {
    std::vector<uint32_t> out;
    const uint32_t quads = kDecalKindBufferVertices / 4;
    out.reserve(size_t(quads) * 6);
    for (uint32_t q = 0; q < quads; ++q) {
      const uint32_t b = q * 4;
      out.insert(out.end(), {b, b + 1, b + 2, b + 2, b + 3, b});
    }
    return out;
  }();
  return indices;
}

}  // namespace

void SetDecalLevelMap(LevelMap* map) { g_map = map; }

void SetDecalSurfaceColourPass(DecalSurfaceColourPass pass) { g_surfaceColourPass = pass; }

// Picks the helper axis by the slope of the normal, changing at 45 degrees (0.7071), so the cross
// product never works on nearly parallel vectors. A floor with normal (0,1,0) gives tangent
// (1,0,0) and binormal (0,0,1). A wall with normal (0,0,1) gives tangent (1,0,0) and binormal
// (0,-1,0), so v grows downwards on walls.
void BuildDecalBasis(const D3DXVECTOR3& n, D3DXVECTOR3* tangent, D3DXVECTOR3* binormal) {
  D3DXVECTOR3 t, b;
  if (std::fabs(n.y) > 0.70710677f) {
    const D3DXVECTOR3 x(1, 0, 0);
    D3DXVec3Cross(&b, &x, &n);
    D3DXVec3Cross(&t, &n, &b);
  } else {
    const D3DXVECTOR3 down(0, -1, 0);
    D3DXVec3Cross(&t, &n, &down);
    D3DXVec3Cross(&b, &t, &n);
  }
  D3DXVec3Normalize(tangent, &t);
  D3DXVec3Normalize(binormal, &b);
}

// Starts from the last corner so that the closing edge is cut too. An edge coming in adds two
// vertices after a single capacity check, so `out` needs room for capacity + 1. Passing the same
// array as `in` and `out` would overwrite corners not yet read.
uint32_t ClipDecalPolygon(const DecalVertex* in, uint32_t count, DecalVertex* out, uint32_t capacity, int edge) {
  uint32_t n = 0;
  if (count == 0) return 0;
  const DecalVertex* prev = &in[count - 1];
  for (uint32_t i = 0; i < count && n < capacity; ++i) {
    const DecalVertex* cur = &in[i];
    const bool pin = Inside(*prev, edge), cin = Inside(*cur, edge);
    if (pin && cin) {
      out[n++] = *cur;
    } else if (!pin && cin) {
      out[n++] = Crossing(*prev, *cur, edge);
      out[n++] = *cur;
    } else if (pin && !cin) {
      out[n++] = Crossing(*prev, *cur, edge);
    }
    prev = cur;
  }
  return n;
}

uint32_t BuildDecalPolygon(const D3DXVECTOR3* corners, uint32_t cornerCount, const D3DXVECTOR3& n,
                           const D3DXVECTOR3& c, DecalVertex* out, float size) {
  const float w = 2.0f * size;
  // Written as a negated test so that a NaN size is refused as well. The division by w below
  // relies on it.
  if (!(w > 0.0f) || cornerCount < 3 || cornerCount > 4) return 0;
  D3DXVECTOR3 t, b;
  BuildDecalBasis(n, &t, &b);
  // Places the centre at u = v = 0.5 and the square's sides at 0 and 1. With size 10, w is 20, and
  // a corner 5 units along the tangent from the centre gets u = (5 + 10) / 20 = 0.75.
  const float u0 = D3DXVec3Dot(&c, &t) - w / 2, v0 = D3DXVec3Dot(&c, &b) - w / 2;
  // Each pass may end one past its capacity of 7.
  DecalVertex bufA[kDecalClipCapacity + 2], bufB[kDecalClipCapacity + 2];
  std::memset(bufA, 0, sizeof(bufA));
  for (uint32_t k = 0; k < cornerCount; ++k) {
    DecalVertex& v = bufA[k];
    std::memcpy(v.position, &corners[k], 12);
    v.u = (D3DXVec3Dot(&corners[k], &t) - u0) / w;
    v.v = (D3DXVec3Dot(&corners[k], &b) - v0) / w;
  }
  uint32_t count = cornerCount;
  DecalVertex* src = bufA;
  DecalVertex* dst = bufB;
  // The swap after each pass leaves src on the newest result, whichever buffer that is.
  for (int edge = 0; edge < 4; ++edge) {
    count = ClipDecalPolygon(src, count, dst, kDecalClipCapacity, edge);
    std::swap(src, dst);
  }
  // A quad cut by all four edges can come out with 8 corners, but the tables below end at 7, so
  // the last is dropped.
  if (count > kDecalClipCapacity) count = kDecalClipCapacity;
  if (count < 3) return 0;
  const float nf[3] = {n.x, n.y, n.z};
  const uint32_t packedNormal = PackUnitVector(nf);
  // Lifted off the surface on the side the decal's centre is on (the back
  // of a two-sided surface takes its decal on the back).
  const D3DXVECTOR3 toCentre = c - corners[0];
  const float lift = D3DXVec3Dot(&n, &toCentre) < 0.0f ? -0.25f : 0.25f;
  for (uint32_t k = 0; k < count; ++k) {
    for (int a = 0; a < 3; ++a) src[k].position[a] += nf[a] * lift;
    src[k].normal = packedNormal;
  }
  // The polygon is flat and its u and v are linear across it, so the first three corners give a
  // tangent that serves for all of them. The lift moved each corner equally and does not alter it.
  float uv[3][2] = {{src[0].u, src[0].v}, {src[1].u, src[1].v}, {src[2].u, src[2].v}};
  float tangent[3], binormal[3];
  ComputeTriangleTangent(src[0].position, src[1].position, src[2].position, uv[0], uv[1], uv[2], nf, tangent,
                         binormal);
  const uint32_t packedT = PackUnitVector(tangent), packedB = PackUnitVector(binormal);
  for (uint32_t k = 0; k < count; ++k) {
    src[k].tangent = packedT;
    src[k].binormal = packedB;
  }
  // The clipped polygon as quads of four vertices (triangles (0, 1, 2) and (2, 3, 0)).
  static const int kQuads[5][12] = {
      {0, 1, 2, 0},                           // 3
      {0, 1, 2, 3},                           // 4
      {0, 1, 2, 3, 0, 3, 4, 0},               // 5
      {0, 1, 2, 3, 4, 5, 0, 3},               // 6
      {0, 1, 2, 3, 4, 5, 0, 3, 5, 6, 0, 0}};  // 7
  static const uint32_t kQuadVertices[5] = {4, 4, 8, 8, 12};
  // Repeated corners fill up the quads with triangles of no area. Five corners give 0,1,2,3 and
  // 0,3,4,0: the second quad draws (0,3,4) and the empty (4,0,0).
  const uint32_t produced = kQuadVertices[count - 3];
  for (uint32_t k = 0; k < produced; ++k) out[k] = src[kQuads[count - 3][k]];
  return produced;
}

void DecalAtlasTransform(uint8_t kind, uint8_t material, uint8_t tileColumn, uint8_t tileRow, float* scaleU,
                         float* scaleV, float* offsetU, float* offsetV) {
  // Kinds 2 and 3 share the picture of kind 0, here and in DrawDecals, and take fixed quarters of
  // it in the switch below.
  const DecalKind& k = DecalKinds[kind < 2 || kind > 3 ? kind % kDecalKindCount : 0];
  const float across = float(std::max<uint32_t>(k.tilesAcross, 1)), down = float(std::max<uint32_t>(k.tilesDown, 1));
  *scaleU = 1.0f / across;
  *scaleV = 1.0f / down;
  *offsetU = tileColumn / across;
  *offsetV = tileRow / down;
  switch (kind) {
    // One cell per material in an 8 by 8 atlas: material 19 is column 3, row 2, so the offsets are
    // 0.375 and 0.25.
    case 0:
      *scaleU = *scaleV = 1.0f / 8.0f;
      *offsetU = float(material % 8) / 8.0f;
      *offsetV = float(material / 8) / 8.0f;
      break;
    case 2:
      *scaleU = *scaleV = 0.5f;
      *offsetU = *offsetV = 0.5f;
      break;
    case 3:
      *scaleU = *scaleV = 0.5f;
      *offsetU = 0.0f;
      *offsetV = 0.5f;
      break;
    case 1:
    case 4:
    case 5:
      // A random cell of the atlas: 0 to tiles - 1 on each axis, so the
      // offset never leaves the texture.
      *offsetU = float(RandomInt(across)) / across;
      *offsetV = float(RandomInt(down)) / down;
      break;
    default:
      break;
  }
}

uint8_t AddDecalAt(D3DXVECTOR3& point, const D3DXVECTOR3* direction, float size, uint8_t kind, uint8_t material,
                   uint8_t tileColumn, uint8_t tileRow) {
  if (!Finite(point) || !std::isfinite(size) || (direction && !Finite(*direction))) return 0;
  // Keeps the kind a valid index into DecalKinds from here on.
  kind %= kDecalKindCount;
  // From here size is half the side of the square: a requested 10 becomes 15, a mark 30 units
  // across.
  size *= 1.5f;
  // About one in ten of these hits becomes the large mark, whose fixed size replaces the requested
  // one.
  if (PixelShaderLevel >= 20 && kind == 0 && LargeVariantMaterial(material) &&
      float(EngineRand()) / 32767.0f < 0.1f) {
    kind = 4;
    size = 30.0f;
  }
  // Materials 0 to 31 fill the top four atlas rows; the lower half holds the quarters used by
  // kinds 2 and 3.
  if (material >= 32) material = 0;
  if (!(size > 0.0f)) return 0;

  // Held until the return, so that no other thread can claim the same slot and DrawDecals never
  // sees one half filled.
  std::lock_guard<std::mutex> lock(DecalListLock);
  const float now = Now();
  int slot = -1;
  // Takes the first slot that is unused or past its lifetime. When all are live the new decal is
  // dropped; a live one is never replaced.
  for (int i = 0; i < kDecalSlotCount; ++i) {
    const Decal& s = DecalList.slots[i];
    if (!s.inUse || now - s.birth > s.lifetime) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return 0;
  // These kinds land where the ray strikes, up to 250 times the direction's length away, and lay
  // nothing without a hit. The centre is then drawn back half a direction length, to the near side
  // of the surface. The caller's point is changed even if no polygon is gathered afterwards.
  if (kind == 1 || kind == 5) {
    if (!direction) return 0;
    const D3DXVECTOR3 to = point + *direction * 250.0f;
    float hit[3];
    if (!RaycastLevelHit(point, to, hit, 3)) return 0;
    point = D3DXVECTOR3(hit) - *direction * 0.5f;
  }
  Decal& d = DecalList.slots[slot];
  // Raised before gathering, so ClearDecals also covers slots whose placement fails.
  g_slotsWritten = std::max(g_slotsWritten, uint32_t(slot) + 1);
  d.birth = now;
  d.lifetime = Lifetime(kind);
  d.inUse = 1;
  d.size = size;
  d.sizeSquared = size * size;
  d.centre = point;
  d.vertexCount = 0;
  d.kind = kind;
  float scaleU, scaleV, offsetU, offsetV;
  DecalAtlasTransform(kind, material, tileColumn, tileRow, &scaleU, &scaleV, &offsetU, &offsetV);
  LevelMap& map = DecalMap();
  GatherLevel(map, d);
  if (d.vertexCount < kDecalGatherLimit) GatherMapModels(map, d);
  // Nothing within reach: the slot is handed back and the list count stays as it was.
  if (d.vertexCount == 0) {
    d.inUse = 0;
    return 0;
  }
  // Must follow the gathering, because the clipper works on the square from 0 to 1. Here that
  // square is shrunk into its atlas cell.
  for (uint32_t i = 0; i < d.vertexCount; ++i) {
    d.vertices[i].u = d.vertices[i].u * scaleU + offsetU;
    d.vertices[i].v = d.vertices[i].v * scaleV + offsetV;
  }
  if (uint32_t(slot) >= DecalList.count) DecalList.count = uint32_t(slot) + 1;
  return kind;
}

void ClearDecals() {
  std::lock_guard<std::mutex> lock(DecalListLock);
  // Goes by g_slotsWritten and not DecalList.count, which DrawDecals may have lowered.
  for (uint32_t i = 0; i < g_slotsWritten; ++i) {
    DecalList.slots[i].inUse = 0;
    DecalList.slots[i].vertexCount = 0;
  }
  g_slotsWritten = 0;
  DecalList.count = 0;
}

// A fresh record has no picture and no batch, so DrawDecals skips the kind until SetDecalKind
// fills it.
void ClearDecalKinds() {
  for (DecalKind& k : DecalKinds) k = DecalKind();
}

int32_t SetDecalKind(int kind, const char* diffuse, const char* normalMap, const char* parallax, const char* cube,
                     uint32_t tilesAcross, uint32_t tilesDown, uint8_t twoPass) {
  if (kind < 0 || kind >= kDecalKindCount) return -1;
  DecalKind& k = DecalKinds[kind];
  ReleaseBuffer(k);
  auto load = [](const char* name) { return name ? CreateMdlTexture(name) : -1; };
  k.diffuse = load(diffuse);
  k.normalMap = load(normalMap);
  k.parallax = load(parallax);
  // No cube-texture table is kept by the device layer: the kind is drawn
  // as if it had no cube map.
  (void)cube;
  k.cube = -1;
  k.tilesAcross = std::max<uint32_t>(tilesAcross, 1);
  k.tilesDown = std::max<uint32_t>(tilesDown, 1);
  k.twoPass = twoPass;
  k.stride = 32;
  // Reserved in full because DrawDecals stays below this size and so never reallocates during a
  // frame. The nonzero capacity also marks the kind as drawable.
  k.batch.reserve(kDecalKindBufferVertices);
  return -1;
}

// Kinds 2 and 3 need no entry, since they are drawn with kind 0's picture.
void LoadDecalTextures() {
  SetDecalKind(0, "textures/decals/decals.dds", "textures/decals/decals_norm.dds",
               "textures/decals/decals_parallax.dds", nullptr, 8, 8, 0);
  SetDecalKind(1, "textures/decals/blood_mal_01.dds", "textures/decals/blood_mal_01_norm.dds", nullptr,
               "textures/decals/blood_cubemap.dds", 2, 2, 1);
  SetDecalKind(4, "textures/decals/big.dds", nullptr, "textures/decals/big_parallax.dds", nullptr, 4, 4, 0);
  SetDecalKind(5, "textures/decals/shitsplat.dds", nullptr, nullptr, nullptr, 2, 2, 0);
}

// Decals already placed keep their slots but are not drawn until SetDecalKind reserves the batches
// again.
int32_t ReleaseDecalBuffers() {
  for (DecalKind& k : DecalKinds) ReleaseBuffer(k);
  return 1;
}

void ResetDecalKinds() {
  LoadDecalTextures();
}

void DrawDecals() {
  IDirect3DDevice9* d = RenderDevice.device;
  std::lock_guard<std::mutex> lock(DecalListLock);
  if (DecalList.count == 0) return;
  for (DecalKind& k : DecalKinds) {
    // clear() keeps the reserved memory, which the capacity test below depends on.
    k.filled = 0;
    k.triangles = 0;
    k.batch.clear();
  }
  const float now = Now();
  bool anyVisible = false;
  for (uint32_t i = 0; i < DecalList.count; ++i) {
    Decal& s = DecalList.slots[i];
    if (!s.inUse) continue;
    if (now - s.birth > s.lifetime) {
      // Drawn this one last time.
      s.inUse = 0;
      // Only the topmost slot lowers the count, which also ends the loop after it. An expired slot
      // further down leaves a gap for AddDecalAt to reuse.
      if (i + 1 == DecalList.count) DecalList.count = i;
    }
    if (!FrameViewFrustum.ContainsSphere(s.centre, s.size)) continue;
    DecalKind& k = DecalKinds[(s.kind == 2 || s.kind == 3) ? 0 : s.kind];
    // A kind without its batch, or without its picture (the draw would show
    // whatever texture the stage held), draws nothing.
    if (k.batch.capacity() == 0 || k.diffuse == -1) continue;
    // A decal that does not fit is left out whole for this frame; a smaller one after it may still
    // go in.
    if (k.filled + s.vertexCount >= kDecalKindFillLimit) continue;
    k.batch.insert(k.batch.end(), s.vertices, s.vertices + s.vertexCount);
    k.filled += s.vertexCount;
    anyVisible = true;
  }
  // The device is checked only here, so decals expire even while there is none.
  if (!anyVisible || !d) return;
  const KeptDrawStates kept(d);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                D3DCOLORWRITEENABLE_BLUE);
  float bias = 0.0f;
  // Render states take a DWORD, so the bits of the float are passed, not its converted value.
  d->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, *reinterpret_cast<DWORD*>(&bias));
  // Pulls the marks slightly towards the viewer, which keeps them from flickering against the
  // surface they lie on.
  bias = -0.00001f;
  d->SetRenderState(D3DRS_DEPTHBIAS, *reinterpret_cast<DWORD*>(&bias));
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  // Marks can lie on the back of a surface, so both sides must draw.
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);  // position and u, v at the front of the 32-byte vertex
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  // The vertices are already in world space.
  d->SetTransform(D3DTS_WORLD, &identity);
  // The fixed-function draw: the atlas picture with its own alpha, blended
  // over the surface (the material technique variants are the shader
  // frame's; this draw serves both frames).
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  const auto drawBatches = [d] {
    for (DecalKind& k : DecalKinds) {
      if (k.filled == 0) continue;
      LoadModelTexture(0, k.diffuse);
      // Four vertices make two triangles, so 8 vertices are drawn as 4. The stride of 32 steps
      // over the packed vectors, which the FVF does not name.
      d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, k.filled, k.filled / 2, QuadIndices().data(),
                                D3DFMT_INDEX32, k.batch.data(), sizeof(DecalVertex));
    }
  };
  // Counted outside drawBatches, which may run twice in a frame, so the marks are counted once.
  for (DecalKind& k : DecalKinds) {
    if (k.filled == 0) continue;
    k.triangles = k.filled / 2;
    FrameDrawCounters.Add(k.filled, k.filled / 2);
  }
  drawBatches();
  // The deferred mode's lamps add their light later, from the surface
  // colour of its G-buffer: the marks go there too, or a lit floor shows
  // through them.
  if (g_surfaceColourPass) g_surfaceColourPass(drawBatches);
}

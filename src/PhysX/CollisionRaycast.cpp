// Until the physics world exists, the terrain is the only shape group: the
// polygons of the map the geometry queries use.
#include "PhysX/CollisionRaycast.h"

#include <cmath>

#include "world/CollisionQueries.h"
#include "world/LevelMapFile.h"

std::atomic<bool> PhysicsRaycastsOff{false};
// Counts requests, including those refused by the switch or the group mask.
std::atomic<uint32_t> PhysicsRaycastCount{0};

namespace {

// Closest terrain polygon on the ray within length; false when none.
bool CastTerrain(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, RaycastHit* out) {
  // Works on a unit copy, so t and length share one scale: direction (0, 0, 10) with length 5
  // reaches 5 units, not 50.
  D3DXVECTOR3 dir = direction;
  const float dl = D3DXVec3Length(&dir);
  // The negated comparisons also refuse NaN, and a zero direction never reaches the division.
  if (!(dl > 0.0f) || !(length > 0.0f)) return false;
  dir /= dl;
  SegmentBox seg;
  MakeSegmentBox(seg, origin, origin + dir * length);
  const LevelMap& map = CollisionGeometryMap();
  bool found = false;
  float best = length;
  for (const MapCell& cell : map.cells) {
    if (cell.nodes.empty() || SegmentMissesBox(seg, cell.centre, cell.halfExtent)) continue;
    for (uint32_t ni : cell.nodes) {
      // Cells refer to nodes by index; one outside the table is skipped.
      if (ni >= map.nodes.size()) continue;
      const MapNode& node = map.nodes[ni];
      if (SegmentMissesBox(seg, node.centre, node.halfExtent)) continue;
      for (uint32_t pi = 0; pi < node.polygons.size(); ++pi) {
        const MapPolygon& p = node.polygons[pi];
        const uint32_t corners = p.VertexCount();
        // The sum is taken in 64 bits, so a large firstVertex cannot wrap round and pass the test.
        if (uint64_t(p.firstVertex) + corners > node.vertices.size()) continue;
        // Bounds only speed up the search; a polygon without an entry goes straight to the
        // triangle test.
        if (pi < node.polygonBounds.size()) {
          const PolygonBounds& b = node.polygonBounds[pi];
          if (SegmentMissesBox(seg, b.centre, b.halfExtent)) continue;
        }
        const D3DXVECTOR3 A(node.vertices[p.firstVertex].position), B(node.vertices[p.firstVertex + 1].position),
            C(node.vertices[p.firstVertex + 2].position);
        float t = 0;
        // best starts at length and shrinks with each hit, so farther polygons drop out; at equal
        // distance the later one wins.
        bool hit = RayTriangle(origin, dir, A, B, C, 1e-9f, t) && t <= best;
        // A quad is split along edge B-C. The order D, C, B gives the second half the same winding
        // as A, B, C when the corners are stored in strip order.
        if (!hit && corners == 4) {
          const D3DXVECTOR3 D(node.vertices[p.firstVertex + 3].position);
          hit = RayTriangle(origin, dir, D, C, B, 1e-9f, t) && t <= best;
        }
        if (!hit) continue;
        found = true;
        best = t;
        // Without a record to fill, the first hit settles the answer.
        if (!out) return true;
        out->distance = t;
        out->point = origin + dir * t;
        out->normal = p.normal;
        const MapMaterial* m = PolygonMaterial(map, p);
        // A polygon without a material reports 255, and the two fields below repeat the same
        // number.
        out->surfaceMaterial = m ? m->surfaceMaterial : 255;
        out->shapeMaterial = static_cast<uint16_t>(out->surfaceMaterial);
        out->owner = static_cast<int32_t>(out->surfaceMaterial);
      }
    }
  }
  return found;
}

}  // namespace

// The null record makes CastTerrain stop at the first polygon hit, which need not be the closest.
bool RaycastAny(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length,
                                      uint32_t groupMask, int) {
  PhysicsRaycastCount.fetch_add(1);
  if (PhysicsRaycastsOff.load()) return false;
  if (!(groupMask & (1u << kTerrainGroup))) return false;
  return CastTerrain(origin, direction, length, nullptr);
}

// hit is written only when terrain is struck; on false it keeps the caller's contents.
bool RaycastClosestHit(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length,
                                             RaycastHit& hit, uint32_t groupMask, int) {
  PhysicsRaycastCount.fetch_add(1);
  if (PhysicsRaycastsOff.load()) return false;
  if (!(groupMask & (1u << kTerrainGroup))) return false;
  return CastTerrain(origin, direction, length, &hit);
}

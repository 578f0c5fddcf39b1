/*
 * Answers ray and segment questions about the level in two ways. The physics queries turn two
 * points into a ray and forward it to registered function pointers, so they report no hit until
 * SetLevelPhysicsRays has run. The geometry queries pick a map through CollisionGeometryMap, let
 * its prebuilt trees narrow the nodes and polygons, and run exact tests on what remains.
 * SweptBoxHitsLevel leaves its answer in the shared SweptBox record, which the next call
 * overwrites. The routines at the end are plain vector geometry and hold no state.
 */
#include "world/CollisionQueries.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "world/LevelMapFile.h"

SweptBoxQuery SweptBox;

namespace {
LevelPhysicsRays PhysicsRays;
}  // namespace

// Replaces the whole table, so a pointer left null turns off the query that uses it.
void SetLevelPhysicsRays(const LevelPhysicsRays& rays) { PhysicsRays = rays; }
const LevelPhysicsRays& GetLevelPhysicsRays() { return PhysicsRays; }

namespace {
// Two lookups in a row: the polygon's index selects a used-material entry, whose number selects
// the material. Both are range-checked, and callers must handle null.
const MapMaterial* UsedMaterialRecord(const LevelMap& map, uint16_t usedMaterial) {
  if (usedMaterial >= kUsedMaterialTableSize) return nullptr;
  const uint16_t m = map.usedMaterials[usedMaterial].material;
  return m < map.materials.size() ? &map.materials[m] : nullptr;
}
}  // namespace

const MapMaterial* PolygonMaterial(const LevelMap& map, const MapPolygon& p) {
  return UsedMaterialRecord(map, p.material);
}

LevelMap& CollisionGeometryMap() {
  LevelMap& collision = LevelMaps[2];
  if (collision.loaded && !collision.nodes.empty()) return collision;
  return LevelMaps[0];
}

// ---------------------------------------------------------------------------
// Physics queries
// ---------------------------------------------------------------------------

bool RayBlocked(const float from[3], const float to[3], uint32_t groupMask) {
  const D3DXVECTOR3 a(from), b(to);
  const D3DXVECTOR3 d = b - a;
  const float length = D3DXVec3Length(&d);
  // Written as a negated comparison so that a NaN length is rejected along with zero.
  if (!(length > 0.0f) || !PhysicsRays.rayAny) return false;
  // The direction is passed unnormalised, with its length as a separate argument.
  return PhysicsRays.rayAny(a, d, length, groupMask);
}

bool RaycastLevelHit(const float from[3], const float to[3], float* hitPoint, uint32_t groupMask, float* normal,
                     uint8_t* surface, int32_t* owner) {
  const D3DXVECTOR3 a(from), b(to);
  const D3DXVECTOR3 d = b - a;
  const float length = D3DXVec3Length(&d);
  if (!(length > 0.0f) || !PhysicsRays.closestHit) return false;
  // Outputs are written only after a hit, so on false the caller's variables keep their values.
  LevelRayHit hit;
  if (!PhysicsRays.closestHit(a, d, length, groupMask, hit)) return false;
  if (hitPoint)
    for (int i = 0; i < 3; ++i) hitPoint[i] = hit.point[i];
  if (normal)
    for (int i = 0; i < 3; ++i) normal[i] = hit.normal[i];
  if (surface) *surface = hit.surface;
  if (owner) *owner = hit.owner;
  return true;
}

uint8_t GroundMaterialBelow(const float point[3]) {
  const float from[3] = {point[0], point[1] + 5.0f, point[2]};
  // The 30 is taken from the raised start: a point at height 100 is probed from 105 down to 75.
  const float to[3] = {from[0], from[1] - 30.0f, from[2]};
  uint8_t surface = 255;
  if (!RaycastLevelHit(from, to, nullptr, kGroundRayGroups, nullptr, &surface, nullptr)) return 255;
  return surface;
}

// ---------------------------------------------------------------------------
// Geometry queries
// ---------------------------------------------------------------------------

bool RayTriangle(const D3DXVECTOR3& origin, const D3DXVECTOR3& dir, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                 const D3DXVECTOR3& c, float epsilon, float& t) {
  // Solves for the hit as a + u*e1 + v*e2 together with the distance along dir. That distance is
  // in multiples of dir, so it is a true length only when dir is a unit vector.
  const D3DXVECTOR3 e1 = b - a, e2 = c - a;
  D3DXVECTOR3 p;
  D3DXVec3Cross(&p, &dir, &e2);
  const float det = D3DXVec3Dot(&e1, &p);
  // A determinant near zero means the ray runs almost parallel to the triangle. Both signs pass,
  // which is what makes both faces count.
  if (det > -epsilon && det < epsilon) return false;
  const float inv = 1.0f / det;
  const D3DXVECTOR3 s = origin - a;
  const float u = D3DXVec3Dot(&s, &p) * inv;
  if (u < 0.0f || u > 1.0f) return false;
  D3DXVECTOR3 q;
  D3DXVec3Cross(&q, &s, &e1);
  const float v = D3DXVec3Dot(&dir, &q) * inv;
  if (v < 0.0f || u + v > 1.0f) return false;
  const float dist = D3DXVec3Dot(&e2, &q) * inv;
  if (dist < 0.0f) return false;
  t = dist;
  return true;
}

namespace {

// The tests of the swept-box query for a polygon (its record in the map's
// trees): true when the segment hits it. Every test must pass, so the shape
// comes first and the material only for a hit.
bool SweptBoxHitsPolygon(const SweptBoxQuery& q, const LevelMap& map, const LevelQueryTrees::PolygonRecord& rec,
                         float lengthSq) {
  const float length = q.segment.length;
  if (rec.hasBounds) {
    D3DXVECTOR3 toPoly = rec.boundsCentre - q.start;
    if (D3DXVec3LengthSq(&toPoly) - rec.boundsHalfDiagonalSq > lengthSq) return false;
    if (SegmentMissesBox(q.segment, rec.boundsCentre, rec.boundsHalfExtent)) return false;
  }
  // A one-sided query ignores polygons whose plane has the start point behind it.
  if (!q.twoSided && D3DXVec3Dot(&rec.normal, &q.start) + rec.planeD < 0.0f) return false;
  // For a unit direction and normal this is the cosine between them; near zero the segment runs
  // along the plane and the division below would blow up.
  const float x = D3DXVec3Dot(&rec.normal, &q.direction);
  if (std::fabs(x) < 0.001f) return false;
  const float t = (-rec.planeD - D3DXVec3Dot(&rec.normal, &q.start)) / x;
  if (!(t >= 0.0f && t < length)) return false;
  if (rec.cornerCount == 0) return false;
  const D3DXVECTOR3* c = rec.corners;
  float hitT = 0;
  bool hit = RayTriangle(q.start, q.direction, c[0], c[1], c[2], 0.001f, hitT);
  // A quad's second triangle is (3, 2, 1), sharing the edge 1-2 with the first.
  if (!hit && rec.cornerCount == 4) hit = RayTriangle(q.start, q.direction, c[3], c[2], c[1], 0.001f, hitT);
  if (!(hit && hitT <= length)) return false;
  const MapMaterial* m = UsedMaterialRecord(map, rec.material);
  // A polygon without a material record counts as blend 0, which is solid.
  const uint8_t blend = m ? m->blendKind : 0;
  // Blended polygons stop the segment only when one of these three flags is set; the flag in the
  // return below excludes a polygon whatever its blend.
  if (!(blend == 0 || (rec.flags & (0x1000u | 0x2000u | 0x100000u)))) return false;
  return !(rec.flags & 0x200000u);
}

// Nodes a query reaches, reused between queries of a thread.
thread_local std::vector<uint64_t> QueryNodes;

}  // namespace

// The answer is the first hit polygon in the order cells, then their nodes,
// then the nodes' polygons. The map's trees hand over only the nodes and
// polygons whose boxes the segment may meet; those get the full tests, in
// that order.
bool SweptBoxHitsLevel(const float startIn[3], const float endIn[3], uint8_t twoSided) {
  SweptBoxQuery& q = SweptBox;
  // Starting from a blank record means a miss leaves hitPolygon and hitNode at 0, which are also
  // valid indices. Read them only after a true result.
  q = SweptBoxQuery();
  q.start = D3DXVECTOR3(startIn);
  q.end = D3DXVECTOR3(endIn);
  MakeSegmentBox(q.segment, q.start, q.end);
  q.direction = q.segment.direction;
  q.twoSided = twoSided;
  const D3DXVECTOR3 mn(std::fmin(q.start.x, q.end.x), std::fmin(q.start.y, q.end.y), std::fmin(q.start.z, q.end.z));
  const D3DXVECTOR3 mx(std::fmax(q.start.x, q.end.x), std::fmax(q.start.y, q.end.y), std::fmax(q.start.z, q.end.z));
  q.boxCentre = (mn + mx) * 0.5f;
  q.boxHalf = (mx - mn) * 0.5f;

  const SegmentBox& seg = q.segment;
  const float length = seg.length;
  const float lengthSq = length * length;
  const LevelMap& map = CollisionGeometryMap();
  const LevelQueryTrees& trees = map.queryTrees;
  // The trees must have been built for exactly these nodes, with one extra polygonStart entry to
  // close the last range. Otherwise the query reports no hit.
  if (trees.records.size() != map.nodes.size() || trees.polygonStart.size() != map.nodes.size() + 1) return false;
  // Nodes in visiting order: cell index, then node index (a cell lists its
  // nodes in ascending order).
  std::vector<uint64_t>& reached = QueryNodes;
  // Clearing keeps the vector's capacity, so later queries on this thread seldom allocate.
  reached.clear();
  trees.nodes.ForSegment(0, seg, [&](uint32_t ni) {
    const LevelQueryTrees::NodeRecord& r = trees.records[ni];
    if (SegmentMissesBox(seg, r.cellCentre, r.cellHalfExtent)) return;
    D3DXVECTOR3 toNode = r.centre - q.start;
    if (D3DXVec3LengthSq(&toNode) - r.halfDiagonalSq > lengthSq) return;
    if (SegmentMissesBox(seg, r.centre, r.halfExtent)) return;
    // The cell goes in the high half and the node in the low half, so a plain numeric sort yields
    // the visiting order: cell 2, node 5 becomes 0x0000000200000005 and follows every node of cell
    // 1.
    reached.push_back(uint64_t(trees.cellOfNode[ni]) << 32 | ni);
  });
  if (reached.size() > 1) std::sort(reached.begin(), reached.end());
  for (uint64_t key : reached) {
    // The cast drops the cell half and leaves the node index.
    const uint32_t ni = uint32_t(key);
    const LevelQueryTrees::PolygonRecord* records = &trees.polygonRecords[trees.polygonStart[ni]];
    auto hits = [&](uint32_t pi) { return SweptBoxHitsPolygon(q, map, records[pi], lengthSq); };
    uint32_t first = 0xFFFFFFFFu;
    // Polygons without bounds are tested one by one here. A hit among them is handed to the tree
    // search as its starting answer; 0xFFFFFFFF stands for none yet.
    for (uint32_t u = trees.unboundedStart[ni]; u < trees.unboundedStart[ni + 1]; ++u)
      if (hits(trees.unbounded[u])) {
        first = trees.unbounded[u];
        break;
      }
    first = trees.polygons.FirstForSegment(ni, seg, first, hits);
    if (first != 0xFFFFFFFFu) {
      q.hitPolygon = first;
      q.hitNode = ni;
      q.hitNormal = records[first].normal;
      return true;
    }
  }
  return false;
}

// The nearest floor below the raised point over the nodes whose bounding
// sphere, and whose cell's, hold it. Only the distance counts (equal
// distances give the same point), so the order of the visits does not.
bool PlaceOnTerrain(const float pointIn[3], float out[3]) {
  D3DXVECTOR3 point(pointIn);
  // Starting higher finds floors slightly above the point. With a point at height 50 and a floor
  // at 30, the ray starts at 150, best becomes 120 and the result is 30.
  point.y += 100.0f;
  const D3DXVECTOR3 dir(0.0f, -1.0f, 0.0f);
  // Doubles as the "nothing found" marker checked after the search.
  float best = 1e11f;
  const LevelMap& map = CollisionGeometryMap();
  const LevelQueryTrees& trees = map.queryTrees;
  if (trees.records.size() != map.nodes.size()) return false;
  trees.floorNodes.ForPoint(0, point, [&](uint32_t ni) {
    const LevelQueryTrees::NodeRecord& r = trees.records[ni];
    if (!InsideBoundingSphere(point, 1.0f, r.cellCentre, r.cellSizeValue)) return;
    if (!InsideBoundingSphere(point, 1.0f, r.centre, r.halfDiagonalSq)) return;
    const std::vector<FloorTriangle>& floor = map.floorLists[ni];
    auto test = [&](uint32_t fi) {
      const FloorTriangle& f = floor[fi];
      float dist = 0;
      if (D3DXIntersectTri(&f.vertices[2], &f.vertices[1], &f.vertices[0], &point, &dir, nullptr, nullptr, &dist) &&
          dist <= best)
        best = dist;
    };
    // Loose floor triangles are tested directly, the others through the tree; both feed the same
    // best distance.
    for (uint32_t l = trees.looseStart[ni]; l < trees.looseStart[ni + 1]; ++l) test(trees.loose[l]);
    trees.floors.ForPoint(ni, point, test);
  });
  if (!(best < 1e11f)) return false;
  const D3DXVECTOR3 hitPoint = point + dir * best;
  out[0] = hitPoint.x;
  out[1] = hitPoint.y;
  out[2] = hitPoint.z;
  return true;
}

// ---------------------------------------------------------------------------
// Geometry routines
// ---------------------------------------------------------------------------

void SetVectorLength(D3DXVECTOR3& v, float length) {
  // The vector must not be zero, since its length is the divisor.
  const float l = D3DXVec3Length(&v);
  v *= length / l;
}

float RayPlaneDistance(const D3DXVECTOR3& o, const D3DXVECTOR3& dir, const D3DXVECTOR3& q, const D3DXVECTOR3& n) {
  // Positive when the plane lies ahead along dir: from height 10 looking straight down at a plane
  // at height 0, -(10 - 0) / -1 gives 10.
  return -(D3DXVec3Dot(&n, &o) - D3DXVec3Dot(&n, &q)) / D3DXVec3Dot(&n, &dir);
}

float RaySphereDistance(const D3DXVECTOR3& o, const D3DXVECTOR3& dir, const D3DXVECTOR3& c, float r) {
  const D3DXVECTOR3 w = c - o;
  const float v = D3DXVec3Dot(&w, &dir);
  // v is the distance along the ray to the point nearest the centre, and disc the squared half
  // chord there. A centre 5 ahead with radius 1 gives v = 5, disc = 1 and a result of 4. A start
  // inside the sphere gives a negative value.
  const float disc = r * r - (D3DXVec3LengthSq(&w) - v * v);
  if (disc < 0.0f) return -1.0f;
  return v - std::sqrt(disc);
}

bool RayHitsTriangle(const RayHitsTriangleQuery& query) {
  // The ray starts one whole vector before the point and has no far limit, so triangles beyond the
  // point count too.
  const D3DXVECTOR3 origin = query.point - query.vector;
  const D3DXVECTOR3* t = query.triangle;
  return D3DXIntersectTri(&t[0], &t[1], &t[2], &origin, &query.vector, nullptr, nullptr, nullptr) != FALSE;
}

void ClosestPointOnSegment(D3DXVECTOR3& out, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& p) {
  D3DXVECTOR3 dir = b - a;
  const float length = D3DXVec3Length(&dir);
  // Coinciding ends leave dir zero, so t is 0 and the result is a.
  if (length > 0.0f) dir /= length;
  const D3DXVECTOR3 ap = p - a;
  const float t = D3DXVec3Dot(&ap, &dir);
  if (t < 0.0f)
    out = a;
  else if (t > length)
    out = b;
  else
    out = a + dir * t;
}

void ClosestPointOnLine(D3DXVECTOR3& out, const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& p) {
  D3DXVECTOR3 dir = b - a;
  const float length = D3DXVec3Length(&dir);
  if (length > 0.0f) dir /= length;
  const D3DXVECTOR3 ap = p - a;
  // The parameter is not clamped, so the result may lie beyond either end point.
  out = a + dir * D3DXVec3Dot(&ap, &dir);
}

namespace {
void ClosestOnEdges(D3DXVECTOR3& out, const D3DXVECTOR3* v, const int (*edges)[2], int count, const D3DXVECTOR3& p) {
  float best = 0;
  for (int i = 0; i < count; ++i) {
    D3DXVECTOR3 c;
    ClosestPointOnSegment(c, v[edges[i][0]], v[edges[i][1]], p);
    const D3DXVECTOR3 d = p - c;
    const float dsq = D3DXVec3LengthSq(&d);
    // The first edge always sets the result, and the strict comparison keeps the earlier edge on a
    // tie.
    if (i == 0 || dsq < best) {
      best = dsq;
      out = c;
    }
  }
}
}  // namespace

void ClosestPointOnTriangleEdges(D3DXVECTOR3& out, const D3DXVECTOR3 tri[3], const D3DXVECTOR3& p) {
  static const int kEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  ClosestOnEdges(out, tri, kEdges, 3, p);
}

void ClosestPointOnQuadEdges(D3DXVECTOR3& out, const D3DXVECTOR3 quad[4], const D3DXVECTOR3& p) {
  // The outline runs 0, 1, 3, 2 because 1-2 is the inner diagonal between the quad's two
  // triangles.
  static const int kEdges[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
  ClosestOnEdges(out, quad, kEdges, 4, p);
}

bool InsideBoundingSphere(const D3DXVECTOR3& p, float a, const D3DXVECTOR3& centre, float b) {
  const D3DXVECTOR3 d = p - centre;
  // Both a and b are squared amounts: a = 1 and b = 24 admit points up to 5 units away.
  return D3DXVec3LengthSq(&d) <= a + b;
}

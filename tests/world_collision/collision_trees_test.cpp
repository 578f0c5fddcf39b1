// The geometry queries walk the map's trees; their answers must be those of
// the plain walk over every cell, node and polygon, kept here as the
// reference: the same hit, the same polygon and node on ties, the same floor
// point, on edges and corners as well.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CollisionTestMaps.h"

using namespace collisiontest;

namespace {

// ---- The plain walks ------------------------------------------------------

struct SweptAnswer {
  // On a miss the polygon, node and normal keep these zeros, which also name a real first polygon
  // and node, so they mean something only when hit is true.
  bool hit = false;
  uint32_t polygon = 0, node = 0;
  D3DXVECTOR3 normal{0, 0, 0};
};

// Walks cells, then the nodes each cell lists, then the polygons of each node, and returns at the
// first hit. The answer is the first in walk order, not the nearest, so the order of these loops
// decides ties and must stay as it is. A node listed by several cells may be tested more than
// once.
SweptAnswer PlainSweptBox(const float startIn[3], const float endIn[3], uint8_t twoSided) {
  SweptAnswer answer;
  const D3DXVECTOR3 start(startIn), end(endIn);
  SegmentBox seg;
  MakeSegmentBox(seg, start, end);
  const D3DXVECTOR3 direction = seg.direction;
  const float length = seg.length;
  const float lengthSq = length * length;
  LevelMap& map = CollisionGeometryMap();
  for (int c = 0; c < kMapCellCount; ++c) {
    const MapCell& cell = map.cells[c];
    if (cell.nodes.empty() || SegmentMissesBox(seg, cell.centre, cell.halfExtent)) continue;
    for (uint32_t ni : cell.nodes) {
      // Node numbers come from the cell's own list, so they are checked before they index the node
      // array.
      if (ni >= map.nodes.size()) continue;
      const MapNode& node = map.nodes[ni];
      D3DXVECTOR3 toNode = node.centre - start;
      if (D3DXVec3LengthSq(&toNode) - node.halfDiagonalSq > lengthSq) continue;
      if (SegmentMissesBox(seg, node.centre, node.halfExtent)) continue;
      for (uint32_t pi = 0; pi < node.polygons.size(); ++pi) {
        const MapPolygon& p = node.polygons[pi];
        // One-sided: a start behind the plane is passed over. For the wall at x = 500 with normal
        // (-1, 0, 0), planeD is 500; a start at x = 600 gives -600 + 500 = -100 and is skipped,
        // while a start exactly on the plane gives 0 and is kept.
        if (!twoSided && D3DXVec3Dot(&p.normal, &start) + p.planeD < 0.0f) continue;
        // A polygon with no bounds entry skips this early rejection and goes straight to the exact
        // tests.
        if (pi < node.polygonBounds.size()) {
          const PolygonBounds& b = node.polygonBounds[pi];
          D3DXVECTOR3 toPoly = b.centre - start;
          if (D3DXVec3LengthSq(&toPoly) - b.halfDiagonalSq > lengthSq) continue;
          if (SegmentMissesBox(seg, b.centre, b.halfExtent)) continue;
        }
        const MapMaterial* m = PolygonMaterial(map, p);
        const uint8_t blend = m ? m->blendKind : 0;
        // A polygon with a nonzero blend kind is tested only if one of these three flags is set.
        // Flag 0x200000 on the next line then leaves a polygon out whatever its material or other
        // flags.
        if (!(blend == 0 || (p.flags & (0x1000u | 0x2000u | 0x100000u)))) continue;
        if (p.flags & 0x200000u) continue;
        const float x = D3DXVec3Dot(&p.normal, &direction);
        // A segment almost parallel to the plane counts as a miss, which also keeps the division
        // below away from zero.
        if (std::fabs(x) < 0.001f) continue;
        const float t = (-p.planeD - D3DXVec3Dot(&p.normal, &start)) / x;
        // The start counts and the end does not: going down from y 50 to a floor at y 0, t is 50
        // and length is 50, so there is no hit. Written as a negated range so that a t that is not
        // a number is refused too.
        if (!(t >= 0.0f && t < length)) continue;
        const uint32_t corners = p.VertexCount();
        // The sum is made in 64 bits so that a large first vertex cannot wrap round and pass the
        // check.
        if (uint64_t(p.firstVertex) + corners > node.vertices.size()) continue;
        const D3DXVECTOR3 A(node.vertices[p.firstVertex].position), B(node.vertices[p.firstVertex + 1].position),
            C(node.vertices[p.firstVertex + 2].position);
        float hitT = 0;
        bool hit = RayTriangle(start, direction, A, B, C, 0.001f, hitT);
        // The second half of a quad is tried only after the first half misses, so a hit on the
        // shared diagonal belongs to the first triangle. Both halves report the same polygon
        // number.
        if (!hit && corners == 4) {
          const D3DXVECTOR3 D(node.vertices[p.firstVertex + 3].position);
          hit = RayTriangle(start, direction, D, C, B, 0.001f, hitT);
        }
        if (hit && hitT <= length) {
          answer.hit = true;
          answer.polygon = pi;
          answer.node = ni;
          answer.normal = p.normal;
          return answer;
        }
      }
    }
  }
  return answer;
}

// Raises the point by 100, casts straight down and keeps the closest floor triangle of the nodes
// considered. Unlike the swept walk it has to look at all candidates before it can answer. Without
// a floor it returns false and leaves out untouched.
bool PlainPlaceOnTerrain(const float pointIn[3], float out[3]) {
  D3DXVECTOR3 point(pointIn);
  point.y += 100.0f;
  const D3DXVECTOR3 dir(0.0f, -1.0f, 0.0f);
  // Stands for no floor found; the test after the loops relies on the same value.
  float best = 1e11f;
  D3DXVECTOR3 hitPoint(0, 0, 0);
  const LevelMap& map = CollisionGeometryMap();
  for (int c = 0; c < kMapCellCount; ++c) {
    const MapCell& cell = map.cells[c];
    // The spheres are tested against the raised start point, not against the ray, and this choice
    // of cells and nodes is part of the answer the tree walk must match.
    if (cell.nodes.empty() || !InsideBoundingSphere(point, 1.0f, cell.centre, cell.sizeValue)) continue;
    for (uint32_t ni : cell.nodes) {
      if (ni >= map.nodes.size() || ni >= map.floorLists.size()) continue;
      const MapNode& node = map.nodes[ni];
      if (!InsideBoundingSphere(point, 1.0f, node.centre, node.halfDiagonalSq)) continue;
      for (const FloorTriangle& f : map.floorLists[ni]) {
        float dist = 0;
        if (!D3DXIntersectTri(&f.vertices[2], &f.vertices[1], &f.vertices[0], &point, &dir, nullptr, nullptr, &dist))
          continue;
        // With equality allowed, a later triangle at the same distance replaces the earlier one.
        // The direction has unit length, so dist is a height difference: from y 160 a storey at
        // 150 gives 10.
        if (dist <= best) {
          best = dist;
          hitPoint = point + dir * dist;
        }
      }
    }
  }
  if (!(best < 1e11f)) return false;
  out[0] = hitPoint.x;
  out[1] = hitPoint.y;
  out[2] = hitPoint.z;
  return true;
}

// ---- Maps -----------------------------------------------------------------

// Floors of 100-unit tiles sharing edges and corners; a second storey over
// part of them; the same floor twice in two nodes (a tie between nodes) and
// twice in one node (a tie between polygons); walls either way; a sloped
// triangle; a translucent tile, one marked to be tested anyway, one left out;
// a "floor" stored with an upward normal but standing on edge.
mapwriter::Map StoreyMap() {
  // The order in the MakeMap call below gives the node numbers: ground 0, upper 1, twin 2, walls
  // 3, odd 4.
  mapwriter::Node ground, upper, twin, walls, odd;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) AddFloor(ground, 100.0f * i, 100.0f * j, 100.0f * (i + 1), 100.0f * (j + 1), 0);
  // The materials alternate like a chessboard: tile (2, 2) has the opaque material 0 and tile (2,
  // 3) the translucent material 1, so opaque and translucent tiles meet at the inner corners.
  for (int i = 2; i < 6; ++i)
    for (int j = 2; j < 6; ++j)
      AddFloor(upper, 100.0f * i, 100.0f * j, 100.0f * (i + 1), 100.0f * (j + 1), 150, (i + j) % 2 ? 1 : 0);
  // The loop above adds 16 tiles, so this pair is polygons 16 and 17 of the node; the plain walk
  // answers 16.
  AddFloor(upper, 600, 600, 700, 700, 150);
  AddFloor(upper, 600, 600, 700, 700, 150);  // the same tile again
  for (int i = 6; i < 9; ++i) AddFloor(twin, 100.0f * i, 0, 100.0f * (i + 1), 100, 0);  // over ground tiles
  AddWallFacingMinusX(walls, 500, 0, 1000, 0, 300);
  AddWallFacingMinusX(walls, 800, 200, 400, 0, 300, 0x2000, 1);
  AddWallFacingMinusX(walls, 900, 200, 400, 0, 300, 0x200000);
  // Rises 100 over 200 units of x, a gradient of 0.5, which gives the normal (-0.5, 1, 0) / 1.118,
  // about (-0.447, 0.894, 0).
  const V3 slope[3] = {{100, 0, 800}, {300, 100, 800}, {100, 0, 1000}};
  AddPolygon(walls, slope, 3, {-0.447f, 0.894f, 0});
  const V3 edgeOn[4] = {{700, 0, 700}, {800, 0, 700}, {700, 100, 700}, {800, 100, 700}};
  AddQuad(odd, edgeOn, {0, 1, 0});
  const V3 sliver[3] = {{200, 50, 900}, {400, 50, 900.001f}, {300, 60, 900}};
  AddPolygon(odd, sliver, 3, {0, 1, 0});
  mapwriter::Map m = MakeMap({ground, upper, twin, walls, odd}, 2);
  m.materials[1].Put<uint8_t>(257, 1);  // blend kind 1
  return m;
}

// nodes x nodes nodes of 4 x 4 tiles at heights of their own, each with a
// wall: many nodes per cell, nodes sharing faces.
mapwriter::Map GridMap(int nodes) {
  std::vector<mapwriter::Node> list;
  for (int a = 0; a < nodes; ++a)
    for (int b = 0; b < nodes; ++b) {
      mapwriter::Node n;
      // Heights run from 0 to 80 in steps of 20. A step in a changes the remainder by 2 and a step
      // in b by 3, modulo 5, so nodes side by side differ in height: (0, 0) is at 0, (1, 0) at 40
      // and (0, 1) at 60.
      const float x0 = 400.0f * a, z0 = 400.0f * b, y = float((a * 7 + b * 13) % 5) * 20.0f;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
          AddFloor(n, x0 + 100.0f * i, z0 + 100.0f * j, x0 + 100.0f * (i + 1), z0 + 100.0f * (j + 1), y);
      AddWallFacingMinusX(n, x0 + 200, z0 + 50, z0 + 350, y, 300);
      list.push_back(n);
    }
  return MakeMap(list);
}

// ---- Comparisons ----------------------------------------------------------

struct Lcg {
  // The fixed seed makes each run produce the same segments, so a mismatch can be repeated.
  uint32_t seed = 2024;
  float Next(float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits of the seed become a fraction from 0 to just under 1; a float holds 24
    // bits exactly.
    return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
  }
  // Every other value falls on the 50-unit grid of tile edges and corners.
  float Snapped(float lo, float hi) {
    const float v = Next(lo, hi);
    // Reads the seed that Next has just advanced. Rounding may carry a value slightly past lo or
    // hi: 130 becomes 150.
    return (seed & 0x100) ? std::round(v / 50.0f) * 50.0f : v;
  }
};

void ExpectSameSwept(const float a[3], const float b[3], uint8_t twoSided) {
  const SweptAnswer want = PlainSweptBox(a, b, twoSided);
  const bool got = SweptBoxHitsLevel(a, b, twoSided);
  ASSERT_EQ(got, want.hit) << a[0] << " " << a[1] << " " << a[2] << " -> " << b[0] << " " << b[1] << " " << b[2]
                           << " two-sided " << int(twoSided);
  if (!got) return;
  EXPECT_EQ(SweptBox.hitNode, want.node);
  EXPECT_EQ(SweptBox.hitPolygon, want.polygon);
  // Compared byte for byte, so even a rounding difference or a different sign of zero fails.
  EXPECT_EQ(std::memcmp(&SweptBox.hitNormal, &want.normal, sizeof want.normal), 0);
}

void ExpectSamePlace(const float p[3]) {
  // Both outputs start with the same marker values, so on a miss the byte comparison also proves
  // that PlaceOnTerrain wrote nothing.
  float want[3] = {-7, -8, -9}, got[3] = {-7, -8, -9};
  const bool wantHit = PlainPlaceOnTerrain(p, want);
  ASSERT_EQ(PlaceOnTerrain(p, got), wantHit) << p[0] << " " << p[1] << " " << p[2];
  EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << p[0] << " " << p[1] << " " << p[2];
}

// Segments and points of both kinds over the map's box and a margin around it.
void CompareOverMap(int count) {
  const LevelMap& map = CollisionGeometryMap();
  const D3DXVECTOR3 lo = map.boundsMin - D3DXVECTOR3(150, 150, 150), hi = map.boundsMax + D3DXVECTOR3(150, 150, 150);
  Lcg r;
  for (int i = 0; i < count; ++i) {
    // Braced initializers are evaluated left to right, which keeps the order of the random draws
    // fixed.
    const float a[3] = {r.Snapped(lo.x, hi.x), r.Snapped(lo.y, hi.y), r.Snapped(lo.z, hi.z)};
    float b[3] = {a[0] + r.Snapped(-600, 600), a[1] + r.Snapped(-400, 200), a[2] + r.Snapped(-600, 600)};
    // Indices 0, 5, 10 and so on alternate between even and odd, so vertical segments are tried
    // both one-sided and two-sided.
    if (i % 5 == 0) b[0] = a[0], b[2] = a[2];  // straight down or up
    ExpectSameSwept(a, b, uint8_t(i & 1));
    ExpectSamePlace(a);
    // An ASSERT in the helpers leaves only the helper, so the loop stops itself here. A failure
    // recorded earlier in the same test also ends it after one round.
    if (::testing::Test::HasFailure()) return;
  }
}

using CollisionTreesTest = CollisionTest;

TEST_F(CollisionTreesTest, SweptBoxAnswersAsThePlainWalkOnEdgesAndTies) {
  ASSERT_TRUE(LoadSlot(0, StoreyMap()));
  const float inf = INFINITY, nan = NAN;
  struct Case {
    const char* name;
    V3 a, b;
  } cases[] = {
      {"through a shared tile edge", {100, 50, 50}, {100, -50, 50}},
      {"through a shared corner", {300, 50, 300}, {300, -50, 300}},
      {"through a corner of four upper tiles", {300, 200, 300}, {300, 100, 300}},
      {"along a tile edge, in the floor plane", {0, 0, 100}, {900, 0, 100}},
      {"ending exactly on the floor", {50, 50, 50}, {50, 0, 50}},
      {"starting exactly on the floor", {50, 0, 50}, {50, -50, 50}},
      {"the tile held by two nodes", {650, 50, 50}, {650, -50, 50}},
      {"the tile held twice by one node", {650, 200, 650}, {650, 100, 650}},
      {"both storeys in one segment", {250, 300, 250}, {250, -100, 250}},
      {"into the wall along its edge", {400, 150, 0}, {600, 150, 0}},
      {"the wall tested anyway", {700, 100, 300}, {850, 100, 300}},
      {"the left-out wall", {850, 100, 300}, {950, 100, 300}},
      {"the sloped triangle", {150, 200, 850}, {150, -10, 850}},
      {"the edge-on floor", {750, 50, 650}, {750, 50, 750}},
      {"the sliver", {300, 100, 900}, {300, 0, 900}},
      {"on the node boundary", {1000, 50, 500}, {1000, -50, 500}},
      {"zero length", {50, 0, 50}, {50, 0, 50}},
      {"long across the map", {-100, 20, -100}, {1100, -20, 1100}},
      {"outside the map", {-500, 50, -500}, {-500, -50, -500}},
      {"not a number", {nan, 50, 50}, {50, -50, 50}},
      {"to infinity", {50, 50, 50}, {50, -inf, 50}},
  };
  // Cases go on after a mismatch, and the trace names the one that failed.
  for (const Case& c : cases)
    for (uint8_t twoSided : {0, 1}) {
      SCOPED_TRACE(c.name);
      ExpectSameSwept(c.a.data(), c.b.data(), twoSided);
    }
  CompareOverMap(20000);
}

TEST_F(CollisionTreesTest, PlaceOnTerrainAnswersAsThePlainWalkOnEdgesAndTies) {
  ASSERT_TRUE(LoadSlot(0, StoreyMap()));
  const float nan = NAN;
  // Heights are chosen around the raise of 100 and the storey at 150: y 49.99 starts just below
  // it, 50 exactly on it and 60 above it. The last point starts at -1, under the ground floor.
  const V3 points[] = {
      {100, 0, 50},   {300, 0, 300},  {300, 60, 300}, {200, 49.99f, 200}, {200, 50, 200}, {650, 0, 50},
      {650, 60, 650}, {150, 0, 850},  {750, 0, 700},  {300, -10, 900},   {0, 0, 0},      {1000, 0, 1000},
      {1000, 0, 500}, {-1, 0, 500},   {5000, 0, 5000}, {nan, 0, 0},      {500, -101, 500},
  };
  for (const V3& p : points) ExpectSamePlace(p.data());
}

TEST_F(CollisionTreesTest, ManyNodesAnswerAsThePlainWalk) {
  // 144 nodes, each with 16 floor tiles as polygons 0 to 15 and its wall as polygon 16.
  ASSERT_TRUE(LoadSlot(0, GridMap(12)));
  CompareOverMap(20000);
  // The collision map, when there is one, is the one walked.
  ASSERT_TRUE(LoadSlot(2, GridMap(3)));
  // The bounds now come from the map in slot 2, 1200 units wide instead of 4800, while slot 0
  // stays loaded.
  CompareOverMap(5000);
}

}  // namespace

// Ray, segment and swept-box queries against small maps read by the real
// map reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CollisionTestMaps.h"
#include "world/WorldLights.h"

using namespace collisiontest;

namespace {

// A 1000 x 1000 floor at y 0 (material 0, surface kind 7) and a wall in the
// plane x = 500 facing -x, 300 high, across the floor.
mapwriter::Map RoomMap() {
  mapwriter::Node floor, wall;
  AddFloor(floor, 0, 0, 1000, 1000, 0);
  AddWallFacingMinusX(wall, 500, 0, 1000, 0, 300);
  return MakeMap({floor, wall});
}

class CollisionQueriesTest : public CollisionTest {
 protected:
  void LoadRoom() {
    ASSERT_TRUE(LoadSlot(0, RoomMap()));
    LevelMaps[0].materials[0].surfaceMaterial = 7;
    // The face tag of the material (a record byte image of the map file).
    const int32_t tag = 41;
    std::memcpy(reinterpret_cast<uint8_t*>(&LevelMaps[0].materials[0]) + 296, &tag, sizeof tag);
    BuildPhysics();
  }
};

TEST_F(CollisionQueriesTest, RayQueriesWithEqualEndsAnswerFalseWithoutCasting) {
  LoadRoom();
  const float p[3] = {100, 0, 100};
  const uint32_t before = physics->RaycastCount();
  EXPECT_FALSE(RayBlocked(p, p, 0xFFFFFFFFu));
  float hit[3] = {1, 2, 3};
  EXPECT_FALSE(RaycastLevelHit(p, p, hit, 0xFFFFFFFFu));
  EXPECT_EQ(physics->RaycastCount(), before);
  EXPECT_EQ(hit[0], 1.0f);
}

TEST_F(CollisionQueriesTest, RayBlockedSeesTheTerrainOfTheMaskedGroups) {
  LoadRoom();
  const float above[3] = {100, 50, 100}, below[3] = {100, -50, 100}, side[3] = {400, 50, 100};
  EXPECT_TRUE(RayBlocked(above, below, 7));
  EXPECT_FALSE(RayBlocked(above, side, 7));
  // The wall stands between x 400 and x 600.
  const float beyond[3] = {600, 50, 100};
  EXPECT_TRUE(RayBlocked(side, beyond, 7));
  // The terrain group is not in the mask.
  EXPECT_FALSE(RayBlocked(above, below, 0x2));
  physics->world->m_raycastsDisabled = true;
  EXPECT_FALSE(RayBlocked(above, below, 7));
}

// Without the physics' rays bound (a tool that loads levels without the
// physics), the physics queries hit nothing and the lights' occlusion test
// takes the level geometry.
TEST_F(CollisionQueriesTest, WithoutThePhysicsRaysBoundOnlyTheLevelGeometryAnswers) {
  LoadRoom();
  const LevelPhysicsRays bound = GetLevelPhysicsRays();
  SetLevelPhysicsRays(LevelPhysicsRays());
  const float above[3] = {100, 50, 100}, below[3] = {100, -50, 100};
  const float side[3] = {400, 50, 100}, beyond[3] = {600, 50, 100};
  EXPECT_FALSE(RayBlocked(above, below, 7));
  float point[3] = {1, 2, 3};
  EXPECT_FALSE(RaycastLevelHit(above, below, point, 7));
  EXPECT_EQ(point[0], 1.0f);
  EXPECT_EQ(GroundMaterialBelow(above), 255);
  SweptBox = SweptBoxQuery();
  EXPECT_TRUE(LightSegmentBlocked(side, beyond, 0));
  EXPECT_EQ(SweptBox.hitNode, 1u);  // the wall, found by the swept box
  SetLevelPhysicsRays(bound);
  EXPECT_TRUE(RayBlocked(above, below, 7));
}

TEST_F(CollisionQueriesTest, RaycastLevelHitWritesTheClosestHit) {
  LoadRoom();
  const float from[3] = {100, 40, 100}, to[3] = {700, 40, 100};
  float point[3], normal[3];
  uint8_t surface = 0;
  int32_t owner = 0;
  ASSERT_TRUE(RaycastLevelHit(from, to, point, 7, normal, &surface, &owner));
  EXPECT_NEAR(point[0], 500.0f, 1e-3f);
  EXPECT_NEAR(point[1], 40.0f, 1e-3f);
  EXPECT_FLOAT_EQ(normal[0], -1.0f);
  EXPECT_EQ(surface, 7);
  EXPECT_EQ(owner, 41);  // a terrain hit gives the face tag
  // Optional outputs may be left out.
  EXPECT_TRUE(RaycastLevelHit(from, to, nullptr, 7));
  const float high[3] = {100, 400, 100}, high2[3] = {700, 400, 100};
  EXPECT_FALSE(RaycastLevelHit(high, high2, point, 7, normal, &surface, &owner));
}

TEST_F(CollisionQueriesTest, GroundMaterialBelowReachesTwentyFiveUnitsDown) {
  LoadRoom();
  const float at20[3] = {200, 20, 200}, at30[3] = {200, 30, 200}, below5[3] = {200, -4, 200};
  EXPECT_EQ(GroundMaterialBelow(at20), 7);
  EXPECT_EQ(GroundMaterialBelow(at30), 255);
  // The cast starts 5 above the point.
  EXPECT_EQ(GroundMaterialBelow(below5), 7);
  const float outside[3] = {-500, 10, -500};
  EXPECT_EQ(GroundMaterialBelow(outside), 255);
}

struct SweptCase {
  const char* name;
  V3 start, end;
  uint8_t twoSided;
  bool hit;
  int node;  // expected node on a hit
};

TEST_F(CollisionQueriesTest, SweptBoxHitsLevelCases) {
  LoadRoom();
  const SweptCase cases[] = {
      {"down through the floor", {100, 50, 100}, {100, -50, 100}, 0, true, 0},
      {"short of the floor", {100, 50, 100}, {100, 10, 100}, 0, false, 0},
      {"into the wall from its front", {400, 50, 100}, {600, 50, 100}, 0, true, 1},
      {"parallel to the wall", {499.5f, 50, 10}, {499.5f, 50, 900}, 1, false, 0},
      {"parallel along the wall plane", {500, 50, 10}, {500, 50, 900}, 1, false, 0},
      {"one-sided from behind the wall", {600, 50, 100}, {400, 50, 100}, 0, false, 0},
      {"two-sided from behind the wall", {600, 50, 100}, {400, 50, 100}, 1, true, 1},
      {"up through the floor one-sided", {100, -50, 100}, {100, 50, 100}, 0, false, 0},
      {"outside the map", {-100, 50, -100}, {-100, -50, -100}, 1, false, 0},
  };
  for (const SweptCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SweptBoxHitsLevel(c.start.data(), c.end.data(), c.twoSided), c.hit);
    if (c.hit) {
      EXPECT_EQ(SweptBox.hitNode, uint32_t(c.node));
      EXPECT_EQ(SweptBox.hitPolygon, 0u);
      const V3 n = c.node == 0 ? V3{0, 1, 0} : V3{-1, 0, 0};
      EXPECT_FLOAT_EQ(SweptBox.hitNormal.x, n[0]);
      EXPECT_FLOAT_EQ(SweptBox.hitNormal.y, n[1]);
    }
    EXPECT_EQ(SweptBox.twoSided, c.twoSided);
  }
}

TEST_F(CollisionQueriesTest, SweptBoxSkipsTranslucentAndExcludedPolygons) {
  mapwriter::Node n;
  AddWallFacingMinusX(n, 50, 0, 100, -50, 50, 0, 1);       // blend kind 1: skipped
  AddWallFacingMinusX(n, 30, 0, 100, -50, 50, 0x2000, 1);  // blend kind 1 but flag 0x2000: tested
  AddWallFacingMinusX(n, 20, 0, 100, -50, 50, 0x200000);   // excluded by flag 0x200000
  mapwriter::Map m = MakeMap({n}, 2);
  m.materials[1].Put<uint8_t>(257, 1);
  ASSERT_TRUE(LoadSlot(0, m));
  const float a[3] = {40, 10, 10}, b[3] = {60, 10, 10};
  EXPECT_FALSE(SweptBoxHitsLevel(a, b, 1));
  const float c[3] = {15, 10, 10}, d[3] = {25, 10, 10};
  EXPECT_FALSE(SweptBoxHitsLevel(c, d, 1));
  const float e[3] = {10, 10, 10}, f[3] = {70, 10, 10};
  ASSERT_TRUE(SweptBoxHitsLevel(e, f, 1));
  EXPECT_EQ(SweptBox.hitPolygon, 1u);
}

TEST_F(CollisionQueriesTest, PlaceOnTerrainFindsTheFirstFloorBelowAHundredAbove) {
  struct Case {
    float bridge;
    float expected;
  } cases[] = {{80, 80}, {120, 0}, {99, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bridge);
    Reset();
    mapwriter::Node ground, bridge;
    AddFloor(ground, 0, 0, 1000, 1000, 0);
    AddFloor(bridge, 400, 400, 600, 600, c.bridge);
    ASSERT_TRUE(LoadSlot(0, MakeMap({ground, bridge})));
    float p[3] = {500, 0, 500};
    ASSERT_TRUE(PlaceOnTerrain(p, p));  // the point may be its own output
    EXPECT_FLOAT_EQ(p[0], 500.0f);
    EXPECT_NEAR(p[1], c.expected, 1e-3f);
    EXPECT_FLOAT_EQ(p[2], 500.0f);
  }
}

TEST_F(CollisionQueriesTest, PlaceOnTerrainLeavesTheOutputWithoutAFloor) {
  mapwriter::Node ground;
  AddFloor(ground, 0, 0, 1000, 1000, 0);
  ASSERT_TRUE(LoadSlot(0, MakeMap({ground})));
  const float p[3] = {500, -150, 500};  // 100 above is still below the floor
  float out[3] = {7, 8, 9};
  EXPECT_FALSE(PlaceOnTerrain(p, out));
  EXPECT_EQ(out[1], 8.0f);
  const float off[3] = {5000, 0, 5000};
  EXPECT_FALSE(PlaceOnTerrain(off, out));
}

TEST_F(CollisionQueriesTest, GeometryQueriesUseTheCollisionMapWhenLoaded) {
  mapwriter::Node ground, high;
  AddFloor(ground, 0, 0, 1000, 1000, 0);
  AddFloor(high, 0, 0, 1000, 1000, 50);
  ASSERT_TRUE(LoadSlot(0, MakeMap({ground})));
  ASSERT_TRUE(LoadSlot(2, MakeMap({high})));
  float p[3] = {500, 0, 500};
  ASSERT_TRUE(PlaceOnTerrain(p, p));
  EXPECT_NEAR(p[1], 50.0f, 1e-3f);
  // Not loaded: the main map again.
  LevelMaps[2].loaded = 0;
  float q[3] = {500, 0, 500};
  ASSERT_TRUE(PlaceOnTerrain(q, q));
  EXPECT_NEAR(q[1], 0.0f, 1e-3f);
  EXPECT_EQ(&CollisionGeometryMap(), &LevelMaps[0]);
}

// ---------------------------------------------------------------------------
// Geometry routines
// ---------------------------------------------------------------------------

TEST(CollisionGeometry, RaySphereDistance) {
  const D3DXVECTOR3 c(0, 0, 10);
  EXPECT_FLOAT_EQ(RaySphereDistance(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), c, 2), 8.0f);
  EXPECT_EQ(RaySphereDistance(D3DXVECTOR3(5, 0, 0), D3DXVECTOR3(0, 0, 1), c, 2), -1.0f);
  // Starting inside: the first crossing lies behind the origin.
  EXPECT_FLOAT_EQ(RaySphereDistance(D3DXVECTOR3(0, 0, 10), D3DXVECTOR3(0, 0, 1), c, 2), -2.0f);
}

TEST(CollisionGeometry, RayPlaneDistanceIsInUnitsOfTheDirection) {
  const D3DXVECTOR3 o(0, 10, 0), q(0, 0, 0), n(0, 1, 0);
  EXPECT_FLOAT_EQ(RayPlaneDistance(o, D3DXVECTOR3(0, -1, 0), q, n), 10.0f);
  EXPECT_FLOAT_EQ(RayPlaneDistance(o, D3DXVECTOR3(0, -2, 0), q, n), 5.0f);
  EXPECT_FLOAT_EQ(RayPlaneDistance(o, D3DXVECTOR3(0, 1, 0), q, n), -10.0f);
}

TEST(CollisionGeometry, ClosestPoints) {
  const D3DXVECTOR3 a(0, 0, 0), b(10, 0, 0);
  D3DXVECTOR3 out;
  ClosestPointOnSegment(out, a, b, D3DXVECTOR3(-5, 3, 0));
  EXPECT_EQ(out, a);
  ClosestPointOnSegment(out, a, b, D3DXVECTOR3(15, 3, 0));
  EXPECT_EQ(out, b);
  ClosestPointOnSegment(out, a, b, D3DXVECTOR3(4, 3, 0));
  EXPECT_EQ(out, D3DXVECTOR3(4, 0, 0));
  ClosestPointOnLine(out, a, b, D3DXVECTOR3(15, 3, 0));
  EXPECT_EQ(out, D3DXVECTOR3(15, 0, 0));

  const D3DXVECTOR3 tri[3] = {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(0, 0, 10)};
  ClosestPointOnTriangleEdges(out, tri, D3DXVECTOR3(6, 5, 6));
  EXPECT_NEAR(out.x, 5.0f, 1e-5f);
  EXPECT_NEAR(out.z, 5.0f, 1e-5f);
  // Quad edges run q0-q1, q1-q3, q3-q2, q2-q0: the diagonal q1-q2 is no edge.
  const D3DXVECTOR3 quad[4] = {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(0, 0, 10),
                               D3DXVECTOR3(10, 0, 10)};
  ClosestPointOnQuadEdges(out, quad, D3DXVECTOR3(5, 1, 6));
  EXPECT_EQ(out, D3DXVECTOR3(5, 0, 10));
  ClosestPointOnQuadEdges(out, quad, D3DXVECTOR3(5, 1, 5));  // a tie goes to the earlier edge
  EXPECT_EQ(out, D3DXVECTOR3(5, 0, 0));
}

TEST(CollisionGeometry, SmallRoutines) {
  D3DXVECTOR3 v(3, 0, 4);
  SetVectorLength(v, 10);
  EXPECT_FLOAT_EQ(v.x, 6.0f);
  EXPECT_FLOAT_EQ(v.z, 8.0f);
  EXPECT_TRUE(InsideBoundingSphere(D3DXVECTOR3(3, 0, 0), 1, D3DXVECTOR3(0, 0, 0), 8));
  EXPECT_FALSE(InsideBoundingSphere(D3DXVECTOR3(3, 0.1f, 0), 1, D3DXVECTOR3(0, 0, 0), 8));

  const D3DXVECTOR3 tri[3] = {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(0, 0, 10)};
  RayHitsTriangleQuery q;
  q.point = D3DXVECTOR3(2, 0, 2);
  q.triangle = tri;
  q.vector = D3DXVECTOR3(0, -5, 0);
  EXPECT_TRUE(RayHitsTriangle(q));
  q.point = D3DXVECTOR3(8, 0, 8);
  EXPECT_FALSE(RayHitsTriangle(q));
}

TEST(CollisionGeometry, SegmentBoxSeparatingAxes) {
  SegmentBox s;
  MakeSegmentBox(s, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0));
  EXPECT_FLOAT_EQ(s.length, 10.0f);
  EXPECT_EQ(s.centre, D3DXVECTOR3(5, 0, 0));
  EXPECT_EQ(s.direction, D3DXVECTOR3(1, 0, 0));
  EXPECT_FALSE(SegmentMissesBox(s, D3DXVECTOR3(5, 0, 0), D3DXVECTOR3(1, 1, 1)));
  EXPECT_TRUE(SegmentMissesBox(s, D3DXVECTOR3(5, 3, 0), D3DXVECTOR3(1, 1, 1)));
  // A diagonal segment whose bounding box overlaps the box near a corner
  // while the segment itself passes by: only a cross axis separates them.
  MakeSegmentBox(s, D3DXVECTOR3(0, 4, 0), D3DXVECTOR3(4, 0, 0));
  EXPECT_TRUE(SegmentMissesBox(s, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1.5f, 1.5f, 1.5f)));
  EXPECT_FALSE(SegmentMissesBox(s, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2.5f, 2.5f, 2.5f)));
}

}  // namespace

// Shots meeting water: the nearest top face a segment crosses, and the grid
// size of shader water kept within what 16-bit indices can address.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "game/SegmentHits.h"
#include "render/WaterSurfaces.h"

namespace {

// A level square of water of half size h at height y around (x, z).
WaterSurface Pool(float x, float y, float z, float h) {
  WaterSurface w;
  w.inUse = true;
  w.corners[0] = D3DXVECTOR3(x + h, y, z + h);
  w.corners[1] = D3DXVECTOR3(x + h, y, z - h);
  w.corners[2] = D3DXVECTOR3(x - h, y, z - h);
  w.corners[3] = D3DXVECTOR3(x - h, y, z + h);
  w.boundsMin = D3DXVECTOR3(x - h, y, z - h);
  w.boundsMax = D3DXVECTOR3(x + h, y, z + h);
  w.boundsCentre = D3DXVECTOR3(x, y, z);
  w.boundsHalf = D3DXVECTOR3(h, 0, h);
  return w;
}

class WaterHitTest : public ::testing::Test {
 protected:
  void TearDown() override { WaterSurfaces.clear(); }
};

TEST_F(WaterHitTest, ASegmentFindsTheNearestWaterWithinItsLength) {
  WaterSurfaces = {Pool(0, 0, 0, 100), Pool(0, 50, 0, 100), Pool(500, 0, 0, 50)};
  struct Case {
    D3DXVECTOR3 start, end;
    int hit;
    float y;
  };
  const Case cases[] = {
      {{10, 200, 10}, {10, -200, 10}, 1, 50.0f},    // through both: the upper, nearer one
      {{10, -200, 10}, {10, 200, 10}, 1, 0.0f},     // from below: the lower one first
      {{10, 200, 10}, {10, 60, 10}, 0, 0.0f},       // ends above the water
      {{300, 200, 0}, {300, -200, 0}, 0, 0.0f},     // between the pools
      {{-500, 25, 0}, {800, 25, 0}, 0, 0.0f},       // level between two faces: parallel, no hit
      {{520, 10, 10}, {480, -10, -10}, 1, 0.0f},    // a slanted shot into the small pool
  };
  for (const Case& c : cases) {
    D3DXVECTOR3 dir = c.end - c.start;
    D3DXVec3Normalize(&dir, &dir);
    D3DXVECTOR3 point(0, 0, 0), normal(0, 0, 0);
    uint8_t material = 0;
    uint32_t colour = 0;
    const int r = FindWaterHit(c.start, dir, c.end, &point, &material, &normal, &colour);
    EXPECT_EQ(r, c.hit) << c.start.x << "," << c.start.y << " -> " << c.end.x << "," << c.end.y;
    if (r && c.hit) {
      EXPECT_NEAR(point.y, c.y, 1e-3f);
      EXPECT_EQ(material, 7);
      EXPECT_EQ(colour, 0x80808080u);
      EXPECT_NEAR(std::fabs(normal.y), 1.0f, 1e-5f);
    }
  }
  WaterSurfaces.clear();
  D3DXVECTOR3 down(0, -1, 0);
  EXPECT_EQ(FindWaterHit(D3DXVECTOR3(0, 10, 0), down, D3DXVECTOR3(0, -10, 0), nullptr, nullptr, nullptr, nullptr), 0)
      << "a level without water";
}

// The shots' segment query answers from the same surfaces.
TEST_F(WaterHitTest, ShotSegmentsMeetTheWater) {
  WaterSurfaces = {Pool(0, 0, 0, 100)};
  float point[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
  const float from[3] = {10, 100, 20}, into[3] = {10, -100, 20}, shortOf[3] = {10, 5, 20};
  ASSERT_TRUE(SegmentHitsWater(from, into, point, normal));
  EXPECT_NEAR(point[0], 10.0f, 1e-3f);
  EXPECT_NEAR(point[1], 0.0f, 1e-3f);
  EXPECT_NEAR(point[2], 20.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(normal[1]), 1.0f, 1e-5f);
  EXPECT_FALSE(SegmentHitsWater(from, shortOf, point, normal)) << "ends above the water";
  EXPECT_FALSE(SegmentHitsWater(from, from, point, normal)) << "a segment of no length";
}

// The water texture's animated pair: a set of 4 frames at 0.75 frame per
// tick wraps to frame 0 after 6 ticks and blends towards the next frame by
// frame + 1 - time; a single picture binds its frame twice with weight 0; a
// damaged time starts again from 0.
TEST(WaterFrames, TheAnimatedPairAdvancesWrapsAndBlends) {
  float time = 0.0f;
  const struct {
    int32_t frame, next;
    float weight;
  } steps[] = {{0, 1, 0.25f}, {1, 2, 0.5f}, {2, 3, 0.75f}, {3, 0, 1.0f}, {3, 0, 0.25f}, {0, 1, 1.0f}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    const WaterFramePair p = AdvanceWaterFrames(time, 0.75f, 1.0f, 4);
    EXPECT_EQ(p.frame, steps[i].frame) << "tick " << i + 1;
    EXPECT_EQ(p.next, steps[i].next) << "tick " << i + 1;
    EXPECT_NEAR(p.weight, steps[i].weight, 1e-5f) << "tick " << i + 1;
  }
  float single = 0.4f;
  const WaterFramePair one = AdvanceWaterFrames(single, 0.75f, 1.0f, 1);
  EXPECT_EQ(one.frame, 0);
  EXPECT_EQ(one.next, 0);
  EXPECT_EQ(one.weight, 0.0f);
  for (float bad : {std::nanf(""), -3.0f, 1e30f}) {
    float t = bad;
    const WaterFramePair p = AdvanceWaterFrames(t, 0.75f, 1.0f, 4);
    EXPECT_GE(p.frame, 0) << bad;
    EXPECT_LT(p.frame, 4) << bad;
    EXPECT_TRUE(t >= 0.0f && t < 4.0f) << bad;
  }
}

TEST_F(WaterHitTest, GridSizesAreKeptWithinTheIndexRange) {
  const uint32_t cases[][2] = {{0, 1}, {1, 1}, {64, 64}, {128, 128}, {129, 128}, {4000000000u, 128}};
  for (const auto& c : cases) EXPECT_EQ(WaterGridCells(c[0]), c[1]) << c[0];
}

}  // namespace

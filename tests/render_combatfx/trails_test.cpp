// Trails: segments per owner, their fading and freeing, list reuse and the
// bound on a trail fed without pause.
#include <gtest/gtest.h>

#include "render/FrameClock.h"
#include "render/Trails.h"

#include <cmath>

namespace {

class TrailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TrailLists.clear();
    SceneClock = 0.0;
  }
  void TearDown() override {
    TrailLists.clear();
    SceneClock = 0.0;
  }
  // The swing of owner `o` at step `n`: a line turning about the origin.
  static void Swing(const void* o, int n) {
    AddTrailSegment(o, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(float(n), 100, 0));
  }
  int a = 0, b = 0, c = 0;  // owners
};

TEST_F(TrailsTest, ASegmentKeepsTheQuarterOfTheLineNextToItsSecondPointAndRepeatsAreDropped) {
  AddTrailSegment(&a, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 100, 0));
  AddTrailSegment(&a, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 100, 0));
  ASSERT_EQ(TrailLists.size(), 1u);
  const TrailList& list = *TrailLists[0];
  ASSERT_EQ(list.segments.size(), 1u);
  EXPECT_NEAR(list.segments[0].start.y, 25.0f, 1e-4f);
  EXPECT_EQ(list.segments[0].end, D3DXVECTOR3(0, 100, 0));
  EXPECT_EQ(list.owner, &a);
  AddTrailSegment(&b, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 100, 0));
  EXPECT_EQ(TrailLists.size(), 2u);
}

TEST_F(TrailsTest, SegmentsFadeOverAFifthOfASecondAndTheListIsFreedWhenAllExpired) {
  Swing(&a, 0);
  SceneClock = 0.1;
  Swing(&a, 1);
  TrailList& list = *TrailLists[0];
  struct Case {
    float now;
    bool useEffect;
    uint32_t alpha0, alpha1;
    bool freed;
  } cases[] = {
      {0.1f, false, 12, 25, false}, {0.1f, true, 6, 12, false}, {0.25f, false, 0, 6, false},
      {0.31f, false, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    const std::vector<uint32_t> colours = TrailColours(list, c.now, c.useEffect);
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0] >> 24, c.alpha0);
    EXPECT_EQ(colours[1] >> 24, c.alpha1);
    EXPECT_EQ(colours[0] & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(list.active == 0, c.freed);
    EXPECT_EQ(list.segments.empty(), c.freed);
  }
}

TEST_F(TrailsTest, AFedTrailGrowsAndAFreedListIsReusedByTheNextOwner) {
  for (int n = 0; n < 50; ++n) {
    SceneClock = n * 0.1;  // fed every 0.1 s: it keeps growing
    Swing(&a, n);
    TrailColours(*TrailLists[0], float(SceneClock), false);
    ASSERT_EQ(TrailLists[0]->active, 1);
  }
  EXPECT_EQ(TrailLists[0]->segments.size(), 50u);
  Swing(&b, 0);
  ASSERT_EQ(TrailLists.size(), 2u);
  // A pause longer than 0.2 s frees the first; the next owner takes it.
  TrailColours(*TrailLists[0], float(SceneClock) + 0.3f, false);
  EXPECT_EQ(TrailLists[0]->active, 0);
  Swing(&c, 0);
  EXPECT_EQ(TrailLists.size(), 2u);
  EXPECT_EQ(TrailLists[0]->owner, &c);
  EXPECT_EQ(TrailLists[0]->segments.size(), 1u);
}

TEST_F(TrailsTest, ALevelStartEmptiesEveryListAndTheFirstOwnerReusesTheFirst) {
  Swing(&a, 0);
  Swing(&b, 0);
  ClearTrails();
  for (const auto& list : TrailLists) {
    EXPECT_EQ(list->active, 0);
    EXPECT_TRUE(list->segments.empty());
  }
  Swing(&c, 0);
  EXPECT_EQ(TrailLists.size(), 2u);
  EXPECT_EQ(TrailLists[0]->owner, &c);
}

// A trail fed without pause stays within the strip's room: the expired
// leading segments go once it is full, and the draw never writes more.
TEST_F(TrailsTest, ATrailFedWithoutPauseStaysBounded) {
  for (int n = 0; n < 3 * int(kMaxTrailSegments); ++n) {
    SceneClock = n / 60.0;
    Swing(&a, n);
  }
  const TrailList& list = *TrailLists[0];
  EXPECT_LE(list.segments.size(), kMaxTrailSegments);
  // The newest segments are all still there.
  EXPECT_EQ(list.segments.back().end.x, float(3 * kMaxTrailSegments - 1));
  EXPECT_LE(TrailColours(*TrailLists[0], float(SceneClock), false).size(), kMaxTrailSegments);
  // Even all live (fed 2,048 times within a fifth of a second), the oldest goes.
  TrailLists.clear();
  SceneClock = 0.0;
  for (int n = 0; n < int(kMaxTrailSegments) + 10; ++n) Swing(&a, n);
  EXPECT_EQ(TrailLists[0]->segments.size(), kMaxTrailSegments);
  EXPECT_EQ(TrailLists[0]->segments.front().end.x, 10.0f);
}

TEST_F(TrailsTest, PointsThatAreNotNumbersAddNothing) {
  AddTrailSegment(&a, D3DXVECTOR3(std::nanf(""), 0, 0), D3DXVECTOR3(0, 1, 0));
  AddTrailSegment(&a, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, INFINITY, 0));
  EXPECT_TRUE(TrailLists.empty());
}

}  // namespace

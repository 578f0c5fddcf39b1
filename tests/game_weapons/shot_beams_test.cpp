// The weapon shots' beams: what a shot writes into the beam table and how
// long it stays there.
#include <gtest/gtest.h>

#include <cmath>

#include "game/Projectiles.h"
#include "game/WeaponEffects.h"
#include "render/Beams.h"
#include "render/FrameClock.h"
#include "world/CollisionQueries.h"
#include "world/SceneRecords.h"

namespace {

// A wall across the x axis at x = 400, seen by the level's rays.
bool WallHit(const D3DXVECTOR3& origin, const D3DXVECTOR3& ray, float length, uint32_t, LevelRayHit& hit) {
  D3DXVECTOR3 direction;
  D3DXVec3Normalize(&direction, &ray);
  if (origin.x >= 400 || direction.x <= 0) return false;
  const float t = (400 - origin.x) / direction.x;
  if (t > length) return false;
  const D3DXVECTOR3 p = origin + direction * t;
  hit.point[0] = p.x, hit.point[1] = p.y, hit.point[2] = p.z;
  return true;
}
bool RaysOn() { return true; }

class ShotBeams : public ::testing::Test {
 protected:
  void SetUp() override {
    savedRays = GetLevelPhysicsRays();
    LevelPhysicsRays rays;
    rays.closestHit = WallHit;
    rays.raycastsOn = RaysOn;
    SetLevelPhysicsRays(rays);
    ClearBeamTable();
    ClearProjectilePool();
    LightBolts.clear();  // no level bolt writes a beam here
    AveragedFrameFactor = 1.5f;
  }
  void TearDown() override {
    SetLevelPhysicsRays(savedRays);
    ClearBeamTable();
    ClearProjectilePool();
    AveragedFrameFactor = 1.0f;
  }
  static int LiveBeams() {
    int n = 0;
    for (const Beam& b : BeamTable.slots) n += b.life > 0.0f;
    return n;
  }
  LevelPhysicsRays savedRays;
};

// A shot's beam carries the weapon effects' drawing parameters, ends at the
// wall and lasts the frame's ticks.
TEST_F(ShotBeams, AShotWritesOneBeamCutAtTheWall) {
  const float start[3] = {0, 100, 0}, direction[3] = {2, 0, 0};
  ASSERT_GE(LaunchPersonShot(start, direction, 10.0f, -1), 0);
  ASSERT_EQ(LiveBeams(), 1);
  const Beam& b = BeamTable.slots[0];
  EXPECT_FLOAT_EQ(b.start.x, 0.0f);
  EXPECT_FLOAT_EQ(b.start.y, 100.0f);
  EXPECT_FLOAT_EQ(b.end.x, 400.0f);  // the wall
  EXPECT_FLOAT_EQ(b.end.y, 100.0f);
  EXPECT_FLOAT_EQ(b.life, 1.5f);     // the frame's ticks
  EXPECT_EQ(b.value, 0xC08000);      // the streak's colour
  EXPECT_FLOAT_EQ(b.param, 1.0f);
  EXPECT_EQ(b.switch1, 1);
  EXPECT_FLOAT_EQ(b.float1, 10.0f);
  EXPECT_EQ(b.switch2, 0);
  EXPECT_FLOAT_EQ(b.float2, 150.0f);
  EXPECT_EQ(b.switch3, 1);
  EXPECT_FLOAT_EQ(b.float3, 150.0f);
  EXPECT_EQ(b.tag, 0);
  // Width and segments from the whole reach, not the cut segment.
  EXPECT_FLOAT_EQ(b.widths[0], 15.0f);
  EXPECT_FLOAT_EQ(b.widths[1], 30.0f);
  EXPECT_FLOAT_EQ(b.widths[2], 15.0f);
  EXPECT_EQ(b.segments, 82);  // 5000 / 60 = 83, rounded down to even
  EXPECT_EQ(BeamTable.highWater, 1u);
}

// Written by the game step after the frame's update, drawn in that frame,
// gone at the next frame's update: shot after shot never fills the table.
TEST_F(ShotBeams, ABeamAgesOutAndShotsKeepFindingSlots) {
  const float start[3] = {0, 100, 0}, direction[3] = {1, 0, 0};
  for (int frame = 0; frame < 2 * kBeamTableSize; ++frame) {
    UpdateLightBolts();
    LaunchPersonShot(start, direction, 10.0f, -1);
    ASSERT_EQ(LiveBeams(), 1) << "frame " << frame;
    ClearProjectilePool();
  }
  UpdateLightBolts();
  EXPECT_EQ(LiveBeams(), 0);
}

// At most four sub-beams a shot; a direction of no length or not a number
// writes nothing.
TEST_F(ShotBeams, SubBeamsAreBoundedAndBrokenDirectionsSkipped) {
  struct Case {
    const char* name;
    int count;
    float firstX;
    int beams;
  } cases[] = {{"one", 1, 1, 1},       {"four", 4, 1, 4},         {"six: four", 6, 1, 4},
               {"none", 0, 1, 0},      {"negative count", -2, 1, 0}, {"zero direction", 4, 0, 3},
               {"not a number", 4, NAN, 3}, {"infinite", 4, INFINITY, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearBeamTable();
    float directions[6][3] = {{c.firstX, 0, 0}, {1, 0.1f, 0}, {1, -0.1f, 0}, {1, 0, 0.1f}, {1, 0, -0.1f}, {0, 1, 0}};
    if (c.firstX == 0) directions[0][1] = directions[0][2] = 0;
    const float muzzle[3] = {0, 100, 0};
    WriteShotBeams(muzzle, directions, c.count, 0xFF123456u, -1);
    EXPECT_EQ(LiveBeams(), c.beams);
    for (const Beam& b : BeamTable.slots)
      if (b.life > 0.0f) EXPECT_EQ(b.value, 0x123456);
  }
}

}  // namespace

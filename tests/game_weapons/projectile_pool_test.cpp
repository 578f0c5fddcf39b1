// The projectile pool: launch values (speed clamp, direction, ricochets),
// slots and the high-water count, the per-frame step with its streaks and
// the removal at the level bounds, and the clearing at level start and
// before a saved game is loaded.
#include <gtest/gtest.h>

#include <cmath>

#include "core/MathUtilRandom.h"
#include "game/Projectiles.h"
#include "render/CameraState.h"
#include "world/LevelMapFile.h"

namespace {

class ProjectilePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearProjectilePool();
    LevelMaps[0].boundsMin = D3DXVECTOR3(-1000, -1000, -1000);
    LevelMaps[0].boundsMax = D3DXVECTOR3(1000, 1000, 1000);
  }
  void TearDown() override {
    ClearProjectilePool();
    LevelMaps[0].boundsMin = LevelMaps[0].boundsMax = D3DXVECTOR3(0, 0, 0);
  }
  static int Launch(const float dir[3], float speed = 300.0f, uint8_t kind = 0, float width = 2.0f,
                    float length = 150.0f) {
    const float origin[3] = {0, 0, 0};
    return LaunchProjectile(origin, dir, speed, 10.0f, -1, kind, nullptr, -1, 0.0f, 1.0f, 1, width, length,
                            0xFFC08000u, 0);
  }
  static int Launch(float speed = 300.0f) {
    const float dir[3] = {1, 0, 0};
    return Launch(dir, speed);
  }
};

TEST_F(ProjectilePoolTest, SpeedIsClampedAndTheDirectionMadeUnit) {
  const struct {
    float given, kept;
  } cases[] = {{0.0f, 100000.0f}, {-5.0f, 100000.0f}, {601.0f, 600.0f}, {600.0f, 600.0f}, {300.0f, 300.0f}};
  for (const auto& c : cases) {
    const float dir[3] = {0, 3, 4};
    const int slot = Launch(dir, c.given);
    ASSERT_GE(slot, 0);
    const Projectile& p = Projectiles.slots[slot];
    EXPECT_EQ(p.speed, c.kept) << "speed " << c.given;
    EXPECT_NEAR(p.direction[1], 0.6f, 1e-6f);
    EXPECT_NEAR(p.direction[2], 0.8f, 1e-6f);
    EXPECT_NEAR(p.velocity[2], 0.8f * c.kept, 1e-2f);
  }
  // No direction at all, or one that is not a number: along +x.
  for (const float bad : {0.0f, NAN}) {
    const float dir[3] = {bad, bad, bad};
    const int slot = Launch(dir);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(Projectiles.slots[slot].direction[0], 1.0f);
    EXPECT_EQ(Projectiles.slots[slot].direction[1], 0.0f);
  }
}

TEST_F(ProjectilePoolTest, TheFullPoolRefusesAndTheCountFollowsTheTopmostSlot) {
  for (int i = 0; i < kProjectileSlots; ++i) ASSERT_EQ(Launch(), i);
  EXPECT_EQ(Launch(), -1) << "the 1025th launch";
  EXPECT_EQ(Projectiles.count, uint32_t(kProjectileSlots));

  ClearProjectilePool();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Launch(), i);
  RemoveProjectile(3);
  EXPECT_EQ(Projectiles.count, 5u) << "a slot below the top leaves the count";
  RemoveProjectile(4);
  EXPECT_EQ(Projectiles.count, 4u) << "the top lowers it by one only";
  EXPECT_EQ(Launch(), 3);
  EXPECT_EQ(Projectiles.count, 4u);
  EXPECT_EQ(Launch(), 4);
  EXPECT_EQ(Projectiles.count, 5u);
}

TEST_F(ProjectilePoolTest, KindOneNeverRicochetsOthersUpToThree) {
  const float dir[3] = {1, 0, 0};
  EngineSrand(3);
  int seen[4] = {0, 0, 0, 0};
  for (int i = 0; i < 300; ++i) {
    const int plain = Launch(dir, 300.0f, 0);
    const int kindOne = Launch(dir, 300.0f, 1);
    ASSERT_GE(kindOne, 0);
    EXPECT_EQ(Projectiles.slots[kindOne].ricochetsLeft, 0);
    ASSERT_LE(Projectiles.slots[plain].ricochetsLeft, 3);
    ++seen[Projectiles.slots[plain].ricochetsLeft];
    ClearProjectilePool();
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

TEST_F(ProjectilePoolTest, StepMovesAndTheLevelBoundsRemove) {
  const struct {
    const char* name;
    float dir[3];
    float seconds;
    bool flies;
  } cases[] = {
      {"inside", {1, 0, 0}, 1.0f, true},
      {"past the maximum x", {1, 0, 0}, 4.0f, false},
      {"below the minimum y", {0, -1, 0}, 4.0f, false},
      // Above the map's top but less than 10000 over it.
      {"above the top", {0, 1, 0}, 30.0f, true},
      {"far above the top", {0, 1, 0}, 40.0f, false},
  };
  for (const auto& c : cases) {
    ClearProjectilePool();
    const int slot = Launch(c.dir);
    StepProjectiles(c.seconds);
    EXPECT_EQ(Projectiles.slots[slot].active != 0, c.flies) << c.name;
    if (c.flies)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(Projectiles.slots[slot].position[k], c.dir[k] * 300.0f * c.seconds, 1e-2f);
  }
  EXPECT_EQ(Projectiles.count, 0u) << "the removed topmost slot lowered the count";
}

TEST_F(ProjectilePoolTest, StreaksCoverTheStepUpToTheirLength) {
  const float along[3] = {1, 0, 0};
  Launch(along, 300.0f, 0, 2.0f, 150.0f);
  // A short frame: the streak is the step (300 x 0.1 = 30).
  StepProjectiles(0.1f);
  std::vector<StreakVertex> v = ProjectileStreakVertices();
  ASSERT_EQ(v.size(), 8u);
  EXPECT_NEAR(v[2].x - v[0].x, 30.0f, 1e-3f);
  EXPECT_EQ(v[0].colour, 0xFFC08000u);
  // The first quad is twice as wide as the second.
  const float wide = std::hypot(v[1].y - v[0].y, v[1].z - v[0].z);
  const float narrow = std::hypot(v[5].y - v[4].y, v[5].z - v[4].z);
  EXPECT_NEAR(wide, 8.0f, 1e-3f);
  EXPECT_NEAR(narrow, 4.0f, 1e-3f);
  // A long frame: never longer than the streak length.
  StepProjectiles(1.0f);
  v = ProjectileStreakVertices();
  ASSERT_EQ(v.size(), 8u);
  EXPECT_NEAR(v[2].x - v[0].x, 150.0f, 1e-3f);

  // Straight up the side vector lies along the flight: no width.
  ClearProjectilePool();
  const float up[3] = {0, 1, 0};
  Launch(up);
  StepProjectiles(0.1f);
  v = ProjectileStreakVertices();
  ASSERT_EQ(v.size(), 8u);
  EXPECT_NEAR(std::hypot(v[1].x - v[0].x, v[1].z - v[0].z), 0.0f, 1e-3f);
}

TEST_F(ProjectilePoolTest, StreaksStopAtTheVertexLimitWhileTheShotsFly) {
  for (int i = 0; i < 600; ++i) Launch();
  StepProjectiles(0.01f);
  EXPECT_EQ(ProjectileStreakVertices().size(), size_t(kStreakVertexLimit));
  for (int i = 0; i < 600; ++i) EXPECT_NEAR(Projectiles.slots[i].position[0], 3.0f, 1e-4f);
}

TEST_F(ProjectilePoolTest, TheFrameStepRunsInTheMainPassOnly) {
  Launch();
  const uint8_t saved = MainPassFlag;
  MainPassFlag = 0;
  UpdateProjectiles();
  EXPECT_EQ(Projectiles.slots[0].position[0], 0.0f);
  MainPassFlag = saved;
}

TEST_F(ProjectilePoolTest, LoadingASavedGameLeavesNoShot) {
  for (int i = 0; i < 4; ++i) Launch();
  Projectiles.slots[2].flightVoice = -1;
  FreeProjectileSlots();
  EXPECT_EQ(Projectiles.count, 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Projectiles.slots[i].active, 0);
  EXPECT_EQ(Launch(), 0);
}

}  // namespace

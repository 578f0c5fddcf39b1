// The projectile pool and its hits: launching (speed clamp, direction,
// ricochets, the full pool), the high-water count, the move and bounds, and
// the hit handlers chosen by what a shot strikes in a real physics scene.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "PhysicsTestWorld.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "device/CameraState.h"
#include "device/FrameClock.h"
#include "game/weapons/ProjectileHits.h"
#include "game/weapons/ProjectilePool.h"
#include "game/weapons/WeaponHooks.h"
#include "persons/PersonTable.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/level/LevelPhysics.h"
#include "physics/ragdolls/Ragdoll.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"

namespace {

// Drives the projectile pool through launch, update and removal, and checks the slots, the
// high-water count and what a hit does to persons, objects and the shot itself. The plain fixture
// replaces the weapon hooks with functions that write into one Heard record, so a test reads
// damage and noise from there. The derived fixture adds a physics scene: a test places boxes,
// launches a shot and steps frames until the slot ends. The pool, hooks, level map, person table
// and object table are globals, so each set-up resets its share and tests put back what they
// change beyond it.
const float kOrigin[3] = {0.0f, 100.0f, 0.0f};
const float kAlongX[3] = {1.0f, 0.0f, 0.0f};

// Fills in the arguments a test does not vary and returns the slot, or -1 when the pool refuses
// the shot. With the fixture's frame time of 0.1 the default speed of 600 moves a shot 60 units
// per update, and the distances in the tests build on that.
int Launch(const float start[3] = kOrigin, const float dir[3] = kAlongX, float speed = 600.0f, int shooter = -1,
           uint8_t kind = 0, float damage = 10.0f) {
  return LaunchProjectile(start, dir, speed, damage, shooter, kind, nullptr, -1, 0.0f, 1.0f, 1, 2.0f, 150.0f,
                          0xFFC08000u, 0);
}

// What the entity side heard of the shots.
struct Heard {
  struct Damage {
    int target, shooter;
    ProjectileDamage d;
  };
  std::vector<Damage> damage;
  std::vector<float> noiseRadii;
  int player = -1;
  std::vector<int> dead;
};
// The hook lambdas capture nothing, so they reach the running test's record through this pointer.
// It is set before the hooks go in and cleared after the old ones are back.
Heard* g_heard = nullptr;

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetWeaponEntityHooks();
    heard_ = Heard();
    g_heard = &heard_;
    WeaponEntityHooks h;
    // Only IDs 0 to 3 exist, so the default shooter -1 stands for nobody.
    h.entityExists = [](int id) { return id >= 0 && id < 4; };
    h.playerEntity = [](int* id, float p[3]) {
      *id = g_heard->player;
      p[0] = p[1] = p[2] = 0.0f;
      // Reports no player until a test sets heard_.player; a shot whose shooter has that ID then
      // counts as the player's.
      return g_heard->player != -1;
    };
    h.postPlayerDanger = [](const float[3], float radius) { g_heard->noiseRadii.push_back(radius); };
    h.sameHostility = [](int a, int b) { return a % 2 == b % 2; };  // odd and even IDs are foes
    h.isDead = [](int id) {
      for (int d : g_heard->dead)
        if (d == id) return true;
      return false;
    };
    h.postDamage = [](int target, int shooter, const ProjectileDamage& d) {
      g_heard->damage.push_back({target, shooter, d});
    };
    SetWeaponEntityHooks(h);
    // Slots outlive a test, and several tests expect the first launch to take slot 0.
    ResetProjectilePool();
    LevelMap& map = LevelMaps[0];
    // The bounds test takes its limits from this box: x beyond 5000, and y beyond 5000 + 10000 =
    // 15000.
    map.boundsMin = D3DXVECTOR3(-5000, -5000, -5000);
    map.boundsMax = D3DXVECTOR3(5000, 5000, 5000);
    MainPassFlag = 1;
    FrameTime = 0.1f;
  }
  void TearDown() override {
    ResetProjectilePool();
    // The old hooks return before the pointer is cleared, because the test's lambdas read it
    // without a null check.
    SetWeaponEntityHooks(saved_);
    g_heard = nullptr;
  }
  WeaponEntityHooks saved_;
  Heard heard_;
};

TEST_F(PoolTest, LaunchClampsTheSpeedAndNormalisesTheDirection) {
  // A speed of zero or less becomes 100000, which the limit of 600 does not cut, while a given
  // speed above 600 comes down to 600.
  const struct {
    float speed, expected;
  } cases[] = {{0.0f, 100000.0f}, {-3.0f, 100000.0f}, {601.0f, 600.0f}, {600.0f, 600.0f}, {300.0f, 300.0f}};
  // The length of 4 exposes a missing normalisation: at speed 300 the velocity would be 1200
  // instead of 300.
  const float dir[3] = {0.0f, 0.0f, 4.0f};
  for (const auto& c : cases) {
    const int slot = Launch(kOrigin, dir, c.speed);
    ASSERT_GE(slot, 0);
    const Projectile& p = Projectiles().slots[slot];
    EXPECT_EQ(p.speed, c.expected) << c.speed;
    EXPECT_FLOAT_EQ(p.direction[2], 1.0f);
    EXPECT_FLOAT_EQ(p.velocity[2], c.expected);
  }
  const float none[3] = {0.0f, 0.0f, 0.0f};
  const Projectile& p = Projectiles().slots[Launch(kOrigin, none)];
  EXPECT_EQ(p.direction[0], 1.0f) << "a zero direction flies along +x";
  // Kind 1 gets no ricochets. No slot is freed in this test, so with 5 + 1 + 50 + 200 launches the
  // pool must hold at least 256 shots; a refused launch would index the slots with -1.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(Projectiles().slots[Launch(kOrigin, kAlongX, 600, -1, 1)].ricochetsLeft, 0);
  int most = 0;
  // The largest count of 200 launches is judged, so single launches without a ricochet do not fail
  // the test.
  for (int i = 0; i < 200; ++i) most = std::max<int>(most, Projectiles().slots[Launch()].ricochetsLeft);
  EXPECT_GE(most, 1);
  EXPECT_LE(most, 3);
}

TEST_F(PoolTest, AFullPoolRefusesTheNextShot) {
  // Launches take the lowest free slot, so an empty pool fills in index order.
  for (int i = 0; i < kProjectileSlots; ++i) ASSERT_EQ(Launch(), i);
  EXPECT_EQ(Launch(), -1);
  EXPECT_EQ(Projectiles().highWater, uint32_t(kProjectileSlots));
}

TEST_F(PoolTest, HighWaterCountFallsOnlyWithTheTopmostSlot) {
  for (int i = 0; i < 5; ++i) Launch();
  // The count is one past the topmost slot. Removing slot 3 leaves it at 5 because slot 4 still
  // flies; removing slot 4 then lowers it to 4, although slot 3 is free as well.
  RemoveProjectile(3);
  EXPECT_EQ(Projectiles().highWater, 5u);
  RemoveProjectile(4);
  EXPECT_EQ(Projectiles().highWater, 4u) << "one slot per removal, not down to the highest in use";
  // Slot 3 is the lowest free one and lies below the count of 4, so the count stays; the next
  // launch takes slot 4 and raises it to 5.
  EXPECT_EQ(Launch(), 3);
  EXPECT_EQ(Projectiles().highWater, 4u);
  EXPECT_EQ(Launch(), 4);
  EXPECT_EQ(Projectiles().highWater, 5u);
}

TEST_F(PoolTest, ProjectilesMoveOncePerMainPassAndLeaveAtTheLevelBounds) {
  PhysicsTestWorld physics;  // an empty scene: nothing is struck
  ASSERT_TRUE(physics.Ready());
  const int slot = Launch();
  MainPassFlag = 0;
  UpdateProjectiles();
  EXPECT_FLOAT_EQ(Projectiles().slots[slot].position[0], 0.0f) << "no move outside the main pass";
  MainPassFlag = 1;
  UpdateProjectiles();
  // One move is 600 x 0.1 = 60, so this also shows that the update with the flag off added
  // nothing.
  EXPECT_FLOAT_EQ(Projectiles().slots[slot].position[0], 60.0f);
  // Above the level's top but below top + 10000: still flying.
  const float high[3] = {0.0f, 9000.0f, 0.0f};
  const float up[3] = {0.0f, 1.0f, 0.0f};
  const int climbing = Launch(high, up);
  // The climbing shot goes from 9000 to 9060.
  UpdateProjectiles();
  EXPECT_TRUE(Projectiles().slots[climbing].active);
  // The first shot passes x = 5000 on its 84th move, at 5040. The climbing one stands at exactly
  // 15000 after 100 moves and passes the limit on its 101st, at 15060, so a shorter loop would
  // leave it flying.
  for (int i = 0; i < 100; ++i) UpdateProjectiles();
  EXPECT_FALSE(Projectiles().slots[slot].active) << "past the maximum x";
  EXPECT_FALSE(Projectiles().slots[climbing].active) << "more than 10000 above the level";
  EXPECT_EQ(Projectiles().highWater, 1u) << "slot 0 left first: only the later removal of the top slot lowers it";
}

// A physics scene with one target box per case.
class HitTest : public PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    ASSERT_TRUE(physics_.Ready());
  }
  void TearDown() override {
    // Actors go while the physics member is still alive. A test that releases an actor itself must
    // also take it off this list, or it would be released twice.
    for (NxActor* a : actors_) physics_.world->scene()->releaseActor(*a);
    PoolTest::TearDown();
  }
  // A box of half size h (cm) at x, its actor in `group` with `user` data.
  NxActor* Box(float x, float h, uint16_t group, void* user, bool dynamic = false, float y = 100.0f) {
    // The scene works in metres and the game in centimetres, hence the factor 0.01 on sizes and
    // positions.
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(h * 0.01f, h * 0.01f, h * 0.01f);
    NxBodyDesc body;
    NxActorDesc desc;
    desc.shapes.pushBack(&box);
    // An actor without a body description is static; a body needs a mass, which comes from the
    // density.
    if (dynamic) {
      desc.body = &body;
      desc.density = 10.0f;
    }
    desc.globalPose.t = NxVec3(x * 0.01f, y * 0.01f, 0.0f);
    desc.group = group;
    // The actor keeps only the pointer, so the data must stay alive as long as shots can strike
    // the box.
    desc.userData = user;
    NxActor* a = physics_.world->scene()->createActor(desc);
    // A failed creation is returned as null for the caller to assert on and is kept off the
    // release list.
    if (a) actors_.push_back(a);
    return a;
  }
  // Steps the pool until the slot ends or n frames pass.
  void Fly(int slot, int n = 20) {
    for (int i = 0; i < n && Projectiles().slots[slot].active; ++i) UpdateProjectiles();
  }
  // The level's one object, shown and hittable, and the record of its body.
  NakModel& Crate(float hitPoints) {
    // Rebuilding the rows invalidates any earlier reference to the crate. The body record finds
    // the crate by object index 0, so it must remain the first row.
    NakModels.rows.assign(1, NakModel());
    NakModels.count = 1;
    NakModel& crate = NakModels.rows[0];
    crate.active = crate.visible = 1;
    crate.hitPoints = hitPoints;
    crate.friendlyGroup = -1;
    crateBody_.kind = 1;
    crateBody_.objIndex = 0;
    crateBody_.surface = 0;
    return crate;
  }
  PhysicsTestWorld physics_;
  std::vector<NxActor*> actors_;
  GameObject crateBody_;
};

TEST_F(HitTest, WhatIsStruckPicksTheHandler) {
  // Person 0 is the shooter below, which makes these the player's shots and lets the landing ones
  // be heard as noise.
  heard_.player = 0;
  NakModel& crate = Crate(100.0f);
  ASSERT_NE(AllocatePersonSlot(1), nullptr);
  RagdollBodyLink link;
  link.person = 1;
  link.bone = 2;
  // Halves the default damage of 10, giving the 5 expected from the person hit box.
  link.boneFactor = 0.5f;
  link.material = 25;

  const struct Case {
    const char* what;
    uint16_t group;
    void* user;
    bool dynamic;
    bool ends;        // the shot ends at the box
    bool noise;       // the player's landing shot makes a noise
    int damageEvents; // person damage events posted
    float crateHp;    // the crate's hit points afterwards
  } cases[] = {
      {"level geometry", kActorGroupTerrain, nullptr, false, true, true, 0, 100},
      {"placed map model", kActorGroupMapModel, nullptr, false, true, true, 0, 100},
      {"level object", kActorGroupGameBody, &crateBody_, true, true, true, 0, 90},
      {"dynamic body without its record", kActorGroupGameBody, nullptr, true, true, true, 0, 100},
      {"person hit box", kActorGroupRagdoll, &link, false, true, true, 1, 100},
      {"water", kActorGroupWater, nullptr, false, true, false, 0, 100},
      {"an actor group without a handler", kActorGroupLadder, nullptr, false, false, false, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The record, the crate and person 1 are shared by the cases, so each starts from cleared
    // values.
    heard_.damage.clear();
    heard_.noiseRadii.clear();
    crate.hitPoints = 100.0f;
    PersonTable[1]->woundPending = 0;
    NxActor* target = Box(300.0f, 20.0f, c.group, c.user, c.dynamic);
    ASSERT_NE(target, nullptr);
    const int slot = Launch(kOrigin, kAlongX, 600.0f, 0);
    // The near face is at 300 - 20 = 280, reached in the fifth frame (240 to 300). Eight frames
    // suffice for a hit and leave an unhandled shot flying at 480.
    Fly(slot, 8);
    const Projectile& p = Projectiles().slots[slot];
    EXPECT_EQ(!p.active, c.ends);
    // The ended shot still takes the frame's move after its hit.
    if (c.ends) EXPECT_NEAR(p.position[0] - 60.0f, 280.0f, 1.5f) << "ends on the box's face";
    EXPECT_EQ(heard_.noiseRadii.size(), c.noise ? 1u : 0u);
    if (c.noise) EXPECT_EQ(heard_.noiseRadii[0], 400.0f);
    ASSERT_EQ(heard_.damage.size(), size_t(c.damageEvents));
    if (c.damageEvents) {
      const ProjectileDamage& d = heard_.damage[0].d;
      EXPECT_EQ(heard_.damage[0].target, 1);
      EXPECT_EQ(heard_.damage[0].shooter, 0);
      EXPECT_FLOAT_EQ(d.amount, 5.0f) << "damage x the hit box's factor";
      EXPECT_EQ(d.hitBox, 2);
      EXPECT_EQ(PersonTable[1]->woundPending, 1) << "a flesh hit asks for a body wound";
    }
    EXPECT_FLOAT_EQ(crate.hitPoints, c.crateHp);
    // The box must go before the next case, whose own box stands in the same place, and its list
    // entry goes with it.
    physics_.world->scene()->releaseActor(*target);
    actors_.pop_back();
    ResetProjectilePool();
  }
  NakModels.rows.clear();
  NakModels.count = 0;
  ReleasePersonTable();
}

TEST_F(HitTest, ShotsPassTheShooterAndItsFriendsButHitOthersAndCorpsesArePushed) {
  for (int i = 1; i <= 3; ++i) ASSERT_NE(AllocatePersonSlot(i), nullptr);
  RagdollBodyLink own, friendOfShooter, other;
  own.person = 2;  // the shooter is person 2; 0 is of its hostility group, 1 a foe
  friendOfShooter.person = 0;
  other.person = 1;
  ASSERT_NE(AllocatePersonSlot(0), nullptr);
  // By the even and odd rule persons 2 and 0 are friends and person 1 is a foe. The shot meets
  // their boxes in the order own, friend, foe.
  for (RagdollBodyLink* l : {&own, &friendOfShooter, &other}) l->material = 0;
  Box(100.0f, 20.0f, kActorGroupRagdoll, &own);
  Box(200.0f, 20.0f, kActorGroupRagdoll, &friendOfShooter);
  Box(400.0f, 20.0f, kActorGroupRagdoll, &other);
  const int slot = Launch(kOrigin, kAlongX, 600.0f, 2);
  // The foe's near face is at 380, reached in the seventh frame (360 to 420).
  Fly(slot, 10);
  ASSERT_EQ(heard_.damage.size(), 1u) << "its own and its friend's hit boxes let the shot through";
  EXPECT_EQ(heard_.damage[0].target, 1);

  heard_.damage.clear();
  heard_.dead = {1};
  const int again = Launch(kOrigin, kAlongX, 600.0f, 2);
  Fly(again, 3);
  EXPECT_TRUE(heard_.damage.empty()) << "a dead person is pushed, not damaged";
  NoDeadBodies = 1;
  // Empties the pool so that the one damage event counted below can only come from the third shot.
  ResetProjectilePool();
  const int third = Launch(kOrigin, kAlongX, 600.0f, 2);
  Fly(third, 10);
  EXPECT_EQ(heard_.damage.size(), 1u) << "with dead bodies off a corpse takes damage again";
  NoDeadBodies = 0;
  ReleasePersonTable();
}

TEST_F(HitTest, ARicochetMirrorsTheShotAtTheSurface) {
  TriangleMeshData floorData;
  floorData.triangleCount = 1;
  floorData.materials = {1};  // a ricocheting material
  // Centred at y = -50 with a half size of 50, the box has its top face at y = 0.
  Box(0.0f, 50.0f, kActorGroupTerrain, &floorData, false, -50.0f);
  const float start[3] = {0.0f, 200.0f, 0.0f};
  const float down[3] = {0.0f, -1.0f, 0.0f};
  const struct {
    uint8_t ricohet;
    bool bounces;
  } cases[] = {{0, false}, {1, true}};
  for (const auto& c : cases) {
    cv::ricohet = c.ricohet;
    const int slot = Launch(start, down, 600.0f, -1, 0);
    // Replaces the varying count from the launch, so the shot has exactly one ricochet to spend
    // and the console variable alone decides the outcome.
    Projectiles().slots[slot].ricochetsLeft = 1;
    // From y = 200 three moves lead to 140, 80 and 20; the fourth frame meets the floor.
    Fly(slot, 4);
    const Projectile& p = Projectiles().slots[slot];
    if (c.bounces) {
      ASSERT_TRUE(p.active);
      EXPECT_GT(p.direction[1], 0.8f) << "straight down onto a floor goes back up";
      // The expected speed is scaled by the length of the new direction, so the check does not
      // rely on that being 1. For a unit direction it is 0.9 x 600 = 540.
      EXPECT_NEAR(std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] +
                            p.velocity[2] * p.velocity[2]),
                  0.9f * 600.0f * std::sqrt(p.direction[0] * p.direction[0] + p.direction[1] * p.direction[1] +
                                            p.direction[2] * p.direction[2]),
                  1.0f)
          << "a tenth of the speed is lost";
      EXPECT_EQ(p.ricochetsLeft, 0);
    } else {
      EXPECT_FALSE(p.active);
    }
    ResetProjectilePool();
  }
  cv::ricohet = 0;
}

TEST_F(HitTest, ALevelObjectIsDestroyedOnce) {
  NakModel& crate = Crate(15.0f);
  Box(300.0f, 20.0f, kActorGroupGameBody, &crateBody_, true);
  for (int shot = 0; shot < 3; ++shot) {
    const int slot = Launch(kOrigin, kAlongX, 600.0f, -1, 0, 10.0f);
    Fly(slot, 8);
    EXPECT_FALSE(Projectiles().slots[slot].active);
  }
  // The hit points run 15, 5, -5, -15: the box stays in the scene after the crate breaks, so the
  // third shot still ends there and still subtracts its damage.
  EXPECT_FLOAT_EQ(crate.hitPoints, -15.0f);
  EXPECT_EQ(crate.destroyed, 1);
  const NakModelBreakState* broken = GetNakModelBreak(0);
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->code, 1) << "broken by the second shot, not again by the third";
  NakModels.rows.clear();
  NakModels.count = 0;
  NakModelBreaks.clear();
}

TEST_F(HitTest, LoadingASavedGameLeavesNoProjectile) {
  for (int i = 0; i < 10; ++i) Launch();
  // Clears every slot and the count in one call, where RemoveProjectile lowers the count by one at
  // most.
  FreeProjectileSlots();
  EXPECT_EQ(Projectiles().highWater, 0u);
  for (const Projectile& p : Projectiles().slots) ASSERT_FALSE(p.active);
}

}  // namespace

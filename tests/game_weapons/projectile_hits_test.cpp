// Projectile hits: each segment's first struck actor chooses the handler by
// its actor group (level terrain, placed map model, dynamic body, person hit
// box, water, groups without a handler) and the handler's effect on the shot
// and on what it struck; shots through their shooter and its allies,
// ricochets, friendly level objects, the player's noise, the hit marker of
// a shot on the hero, and struck actors without their records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../physics_level/PhysicsLevelFixture.h"
#include "HitMarkerPicture.h"
#include "PhysX/DynamicBody.h"
#include "PhysX/LevelPhysics.h"
#include "PhysX/Ragdoll.h"
#include "core/ConsoleVars.h"
#include "core/MathUtilRandom.h"
#include "game/CartridgeCases.h"
#include "game/ProjectileHits.h"
#include "game/Projectiles.h"
#include "persons/PersonTable.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"

using namespace physicslevel;

namespace {

// One damagePerson call as the fixture's hook saw it. Only the values that the tests compare are
// kept; the hook's other arguments are dropped.
struct DamageCall {
  int person, shooter, hitBox;
  float amount;
};
// One postDanger call, without its position.
struct NoiseCall {
  int sender;
  float radius;
};
// The hooks' lambdas capture nothing and work on these globals, so a test changes an answer by
// assigning a variable and needs no new hooks.
std::vector<DamageCall> g_damage;
std::vector<NoiseCall> g_noise;
int g_player = -1;
int g_state = 0;  // what personState answers for every person
// The sameHostility answer for every pair of persons, so a test that sets it makes everyone
// allies.
bool g_allies = false;

// Puts boxes of chosen actor groups into a physics scene and drops shots on them. The entity side
// is replaced by hooks that record damage and noise, while level objects and persons are real
// table rows. A test fills the body records, places them with Box, launches with Shoot and runs
// one collision step with Test, then reads the shot's slot, the rows and the recorded calls.
class ProjectileHitsTest : public PhysicsLevelTest {
 protected:
  void SetUp() override {
    PhysicsLevelTest::SetUp();
    // Taken before the replacement below, so that TearDown can give later tests the hooks that
    // were installed.
    saved_ = GetProjectileEntityHooks();
    ProjectileEntityHooks h;
    h.playerId = [] { return g_player; };
    h.entityPosition = [](int, float out[3]) {
      out[0] = out[1] = out[2] = 0;
      return true;
    };
    h.postDanger = [](int sender, const float[3], float radius) { g_noise.push_back({sender, radius}); };
    h.sameHostility = [](int, int) { return g_allies; };
    h.personState = [](int) { return g_state; };
    h.damagePerson = [](int person, int shooter, float amount, float, int hitBox, const float[3], const float[3],
                        float, float) { g_damage.push_back({person, shooter, hitBox, amount}); };
    SetProjectileEntityHooks(h);
    g_damage.clear();
    g_noise.clear();
    g_player = -1;
    g_state = 0;
    g_allies = false;
    // Ricochets are off unless a test asks for them, so a shot that strikes a surface ends there.
    cv::ricohet = 0;
    ClearProjectilePool();
    // Far wider than the shots here travel, so the level's bounds play no part in the results.
    LevelMaps[0].boundsMin = D3DXVECTOR3(-100000, -100000, -100000);
    LevelMaps[0].boundsMax = D3DXVECTOR3(100000, 100000, 100000);
    // The single level object, row 0, is the one that crateBody_.objIndex refers to. A
    // friendlyGroup of -1 means that no person's shots are spared.
    NakModels.rows.assign(1, NakModel());
    NakModels.count = 1;
    NakModel& crate = NakModels.rows[0];
    crate.active = crate.visible = 1;
    crate.hitPoints = 100.0f;
    crate.friendlyGroup = -1;
    // Person 1 is the usual target and person 2 the usual other shooter. Both are in group 5,
    // which the friendly object test relies on.
    for (int p : {1, 2}) {
      PersonRecord* person = AllocatePersonSlot(p);
      person->group = 5;
      // The count has to be above the highest id in use: persons 1 and 2 need a count of 3.
      if (PersonCount <= p) PersonCount = p + 1;
    }
    // The terrain box carries this record as its user data, and a terrain hit reports material 2
    // from it.
    terrain_.materials = {2};
    terrain_.triangleCount = 1;
  }
  void TearDown() override {
    SetProjectileEntityHooks(saved_);
    ClearProjectilePool();
    cv::ricohet = 0;
    NakModels.rows.clear();
    NakModels.count = 0;
    NakModelBreaks.clear();
    ReleasePersonTable();
    PhysicsLevelTest::TearDown();
  }

  // A box (half extents in metres) at x (metres) on the line the shots fall
  // on, of the actor group, with the user data.
  NxActor* Box(float x, NxActorGroup group, void* userData, bool dynamic = false) {
    NxActor* a = dynamic ? DynamicBox(NxVec3(x, 0, 0), NxVec3(0.5f, 0.5f, 0.5f))
                         : StaticBox(NxVec3(x, 0, 0), NxVec3(0.5f, 0.5f, 0.5f), group);
    if (!a) return nullptr;
    // Needed for the dynamic box, whose helper takes no group.
    a->setGroup(group);
    // The actor holds only a pointer, so the record has to outlive it; the tests pass members of
    // the fixture.
    a->userData = userData;
    return a;
  }
  // A shot falling onto the box at x (metres) from 2 m up, 300 units a second.
  static int Shoot(float x, int shooter = -1, float damage = 30.0f) {
    // Boxes are placed in metres and shots fly in centimetres, hence the factor of 100. The start
    // at 200 is 150 above the top of a box.
    const float start[3] = {x * 100.0f, 200.0f, 0.0f};
    const float down[3] = {0, -1, 0};
    return LaunchProjectile(start, down, 300.0f, damage, shooter, 0, nullptr, -1, 0.0f, 1.0f, 1, 2.0f, 150.0f,
                            0xFFC08000u, 0);
  }
  // One test of the shot's step of `seconds`.
  static int Test(int slot, float seconds = 1.0f) {
    // The segment runs from the shot's position along its velocity: after one second a new shot
    // would be at 200 - 300 = -100, well past the box top at 50. The answer is 1 when the shot
    // flies on from a hit, passing or ricocheting; it is 0 both when the shot ended and when
    // nothing handled it.
    Projectile& p = Projectiles.slots[slot];
    const float end[3] = {p.position[0] + p.velocity[0] * seconds, p.position[1] + p.velocity[1] * seconds,
                          p.position[2] + p.velocity[2] * seconds};
    return TestProjectileSegment(slot, p.position, end);
  }

  TriangleMeshData terrain_;
  GameObject crateBody_{};
  RagdollBodyLink personBox_{};

 private:
  ProjectileEntityHooks saved_;
};

TEST_F(ProjectileHitsTest, EachStruckGroupHasItsHandler) {
  crateBody_.kind = kBodyLevelObject;
  crateBody_.objIndex = 0;
  crateBody_.surface = 2;
  personBox_.person = 1;
  personBox_.bone = 4;
  personBox_.boneFactor = 0.5f;
  personBox_.material = 25;
  // The boxes are 1 m wide and 3 m apart, so each vertical shot can meet only one of them.
  ASSERT_NE(Box(0, kActorGroupTerrain, &terrain_), nullptr);
  ASSERT_NE(Box(3, kActorGroupMapModel, nullptr), nullptr);
  ASSERT_NE(Box(6, kActorGroupGameBody, &crateBody_, true), nullptr);
  ASSERT_NE(Box(9, kActorGroupRagdoll, &personBox_), nullptr);
  ASSERT_NE(Box(12, kActorGroupWater, nullptr), nullptr);
  ASSERT_NE(Box(15, kActorGroupTriggerVolume, nullptr), nullptr);

  const struct {
    const char* name;
    float x;
    ProjectileHandler handler;
    // Terrain, level object and person report the material in their record. The map model has no
    // record and gives -1, while water gives 7 although its actor has no record either.
    int material;
    bool ends;
  } cases[] = {
      {"level terrain", 0, ProjectileHandler::Surface, 2, true},
      {"placed map model", 3, ProjectileHandler::MapModel, -1, true},
      {"level object body", 6, ProjectileHandler::Body, 2, true},
      {"person hit box", 9, ProjectileHandler::Person, 25, true},
      {"water", 12, ProjectileHandler::Water, 7, true},
      {"a group without a handler", 15, ProjectileHandler::None, -1, false},
      {"nothing", 20, ProjectileHandler::None, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float start[3] = {c.x * 100.0f, 200.0f, 0.0f}, end[3] = {c.x * 100.0f, -100.0f, 0.0f};
    ProjectileHit hit;
    // The probe only names the handler and has no effect of its own. The checks after the loop
    // depend on that: crate and person are each probed and shot once, yet the damage arrives once.
    EXPECT_EQ(ProbeProjectileSegment(start, end, hit), c.handler);
    if (c.handler != ProjectileHandler::None) {
      EXPECT_EQ(hit.material, c.material);
      EXPECT_NEAR(hit.point.y, 50.0f, 0.5f) << "the top of the box, in centimetres";
    }
    const int slot = Shoot(c.x);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(Test(slot), 0);
    EXPECT_EQ(Projectiles.slots[slot].active == 0, c.ends);
  }
  EXPECT_FLOAT_EQ(NakModels.rows[0].hitPoints, 70.0f) << "the crate lost the shot's damage";
  ASSERT_EQ(g_damage.size(), 1u);
  EXPECT_EQ(g_damage[0].person, 1);
  EXPECT_EQ(g_damage[0].hitBox, 4);
  // The shot's 30 times the hit box's boneFactor of 0.5.
  EXPECT_FLOAT_EQ(g_damage[0].amount, 15.0f) << "damage x the hit box's factor";
  EXPECT_EQ(PersonTable[1]->DecalPending, 1) << "a flesh hit asks for its body wound";
}

TEST_F(ProjectileHitsTest, AFleshHitWritesTheWholeWoundRequest) {
  personBox_.person = 1;
  personBox_.material = 25;
  ASSERT_NE(Box(0, kActorGroupRagdoll, &personBox_), nullptr);
  const struct {
    const char* name;
    // The impact kind given at launch decides the size of the wound: kind 0 asks for code 0 and a
    // radius of 30, kind 5 for code 4 and a radius of 80.
    uint8_t impactKind;
    int code;
    float radius, minSize;
  } cases[] = {{"a plain shot", 0, 0, 30.0f, 15.0f}, {"a large impact", 5, 4, 80.0f, 50.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PersonRecord& person = *PersonTable[1];
    // Cleared so that the request of the case before cannot pass for this one's.
    person.DecalPending = 0;
    person.WoundRadius = person.WoundSize = 0.0f;
    const float start[3] = {0.0f, 200.0f, 0.0f}, down[3] = {0, -1, 0};
    const int slot = LaunchProjectile(start, down, 300.0f, 30.0f, -1, 0, nullptr, -1, 0.0f, 1.0f, 1, 2.0f, 150.0f,
                                      0xFFC08000u, c.impactKind);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(Test(slot), 0);
    EXPECT_EQ(person.DecalPending, 1);
    EXPECT_EQ(person.DecalPendingValue, c.code);
    // The shot falls and strikes at 50, so 2 further along its flight is 48.
    EXPECT_NEAR(person.WoundPoint[1], 48.0f, 0.5f) << "2 past the hit along the flight";
    EXPECT_FLOAT_EQ(person.WoundPoint[0], 0.0f);
    EXPECT_FLOAT_EQ(person.WoundDirection[1], 1.0f) << "back towards the shooter";
    EXPECT_FLOAT_EQ(person.WoundRadius, c.radius);
    // The size varies within 5 above its minimum: 15 to 20 for the plain shot, 50 to 55 for the
    // large one.
    EXPECT_GE(person.WoundSize, c.minSize);
    EXPECT_LE(person.WoundSize, c.minSize + 5.0f);
    ClearProjectilePool();
  }
}

TEST_F(ProjectileHitsTest, ShotsPassTheirShooterAndItsAllies) {
  personBox_.person = 1;
  personBox_.material = 25;
  ASSERT_NE(Box(0, kActorGroupRagdoll, &personBox_), nullptr);
  const struct {
    const char* name;
    int shooter;
    bool allies;
    bool passes;
  } cases[] = {{"its own body", 1, false, true}, {"an ally", 2, true, true}, {"a foe", 2, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_allies = c.allies;
    g_damage.clear();
    const int slot = Shoot(0, c.shooter);
    // In 0.6 s the shot would fall 180, to 20, which lies inside the box. A passing shot is put at
    // 50 - 10 = 40 instead, so it goes on from just behind the entry and not from the segment's
    // end.
    EXPECT_EQ(Test(slot, 0.6f), c.passes ? 1 : 0);
    EXPECT_EQ(Projectiles.slots[slot].active != 0, c.passes);
    EXPECT_EQ(g_damage.size(), c.passes ? 0u : 1u);
    if (c.passes) EXPECT_NEAR(Projectiles.slots[slot].position[1], 40.0f, 0.5f) << "10 past the entry";
    ClearProjectilePool();
  }
}

TEST_F(ProjectileHitsTest, StruckActorsWithoutTheirRecordsAreSurfaces) {
  personBox_.person = 1;
  // This body has no record at all; the person's box below has one, but its person has no entity.
  ASSERT_NE(Box(0, kActorGroupGameBody, nullptr, true), nullptr);
  ASSERT_NE(Box(3, kActorGroupRagdoll, &personBox_), nullptr);
  g_state = -1;  // the person has no entity
  for (float x : {0.0f, 3.0f}) {
    const int slot = Shoot(x);
    EXPECT_EQ(Test(slot), 0);
    EXPECT_EQ(Projectiles.slots[slot].active, 0);
    // An ended slot keeps its last position, which shows that the shot stopped at the box top and
    // did not run on to -100.
    EXPECT_NEAR(Projectiles.slots[slot].position[1], 50.0f, 0.5f) << "ended at the surface";
  }
  EXPECT_TRUE(g_damage.empty());
}

TEST_F(ProjectileHitsTest, RicochetsMirrorTheFlightWhileSwitchedOn) {
  terrain_.materials = {1};
  ASSERT_NE(Box(0, kActorGroupTerrain, &terrain_), nullptr);
  for (const uint8_t on : {uint8_t(0), uint8_t(1)}) {
    cv::ricohet = on;
    ClearProjectilePool();
    const int slot = Shoot(0);
    Projectile& p = Projectiles.slots[slot];
    // Given by hand, so that the count does not depend on what the launch chose.
    p.ricochetsLeft = 2;
    const int answer = Test(slot);
    // Switched off, the shot ends at the surface even with two ricochets left.
    if (!on) {
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(p.active, 0);
      continue;
    }
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(p.active, 1);
    EXPECT_EQ(p.ricochetsLeft, 1);
    EXPECT_GT(p.direction[1], 0.8f) << "straight down comes back up, with jitter";
    // The velocity is the new direction times 300 x 0.9 = 270, while the speed field keeps the
    // launch value of 300.
    EXPECT_NEAR(p.velocity[1], p.direction[1] * 270.0f, 1e-3f) << "10% slower";
    EXPECT_EQ(p.speed, 300.0f);
  }
}

TEST_F(ProjectileHitsTest, FriendlyGroupsShotsVanishAtTheirObject) {
  crateBody_.kind = kBodyLevelObject;
  crateBody_.objIndex = 0;
  ASSERT_NE(Box(0, kActorGroupGameBody, &crateBody_, true), nullptr);
  // Group 5 is the group of person 1, who fires both shots.
  NakModels.rows[0].friendlyGroup = 5;
  int slot = Shoot(0, 1);
  EXPECT_EQ(Test(slot), 0);
  EXPECT_EQ(Projectiles.slots[slot].active, 0);
  EXPECT_FLOAT_EQ(NakModels.rows[0].hitPoints, 100.0f) << "a member's shot does no harm";
  // The same shooter is now the main hero, whose shots are not spared: 100 - 30 = 70.
  MainHeroPersons[0] = 1;
  slot = Shoot(0, 1);
  Test(slot);
  // The fixture does not reset this global, so it is put back before the check.
  MainHeroPersons[0] = -1;
  EXPECT_FLOAT_EQ(NakModels.rows[0].hitPoints, 70.0f) << "the main hero's shot does";
}

TEST_F(ProjectileHitsTest, ThePlayersLandingShotsAreHeardButNotInWater) {
  ASSERT_NE(Box(0, kActorGroupTerrain, &terrain_), nullptr);
  ASSERT_NE(Box(3, kActorGroupWater, nullptr), nullptr);
  // Noise is posted only when the shooter is the person that the playerId hook names.
  g_player = 2;
  Test(Shoot(0, 2));
  ASSERT_EQ(g_noise.size(), 1u);
  EXPECT_EQ(g_noise[0].sender, 2);
  EXPECT_FLOAT_EQ(g_noise[0].radius, 400.0f);
  Test(Shoot(3, 2));
  EXPECT_EQ(g_noise.size(), 1u) << "water swallows the noise";
  Test(Shoot(0, 1));
  EXPECT_EQ(g_noise.size(), 1u) << "another person's shot";
}

TEST_F(ProjectileHitsTest, AShotThatWoundsTheHeroShowsItsHitMarker) {
  HitMarkerPicture picture;
  ASSERT_TRUE(picture.ready());
  personBox_.person = 1;
  personBox_.material = 25;
  ASSERT_NE(Box(0, kActorGroupRagdoll, &personBox_), nullptr);
  MainHeroPersons[0] = 2;
  Test(Shoot(0));
  EXPECT_EQ(picture.Shown(), 0u) << "another person's wound";
  MainHeroPersons[0] = 1;
  // With state 1 the struck person is dead; state 0 is a living one.
  g_state = 1;
  Test(Shoot(0));
  EXPECT_EQ(picture.Shown(), 0u) << "a shot into the hero's dead body";
  g_state = 0;
  Test(Shoot(0));
  // The other person's wound and the hero's make two; the shot into the dead body posts no damage.
  EXPECT_EQ(g_damage.size(), 2u);
  EXPECT_EQ(picture.Shown(), 1u) << "the hero's wound";
  MainHeroPersons[0] = -1;
}

// A spent case falling onto the level bounces off it at half its speed,
// up and about the surface's normal, as long as it has bounces left; then
// it passes through.
TEST_F(PhysicsLevelTest, CartridgeCasesBounceOffTheLevelTwiceThenPassThrough) {
  // Centre at -0.5 m and half height 0.5 m put the top of the floor at y = 0.
  ASSERT_NE(StaticBox(NxVec3(0, -0.5f, 0), NxVec3(5, 0.5f, 5)), nullptr);
  InitCartridgeCases();
  const float from[3] = {0, 50, 0}, to[3] = {0, 0, 0};
  // The table was just emptied, so the case gets slot 0.
  ASSERT_EQ(SpawnCartridgeCase(from, to, 100.0f, 2, -1), 0);
  CartridgeCase& c = CartridgeCases.slots[0];
  EXPECT_EQ(c.bouncesLeft, kCartridgeCaseBounces);
  for (int bounce = 1; bounce <= kCartridgeCaseBounces; ++bounce) {
    SCOPED_TRACE(bounce);
    // Each bounce scatters the case sideways, so every round starts the same drop anew: from 50 at
    // 100 a second it would reach -50 and meets the floor halfway.
    c.position[0] = c.position[2] = 0.0f;
    c.position[1] = 50.0f;
    c.velocity[0] = c.velocity[2] = 0.0f;
    c.velocity[1] = -100.0f;
    StepCartridgeCases(1.0f);
    EXPECT_NEAR(c.position[1], 0.0f, 0.5f) << "stopped where it struck the floor";
    EXPECT_GT(c.velocity[1], 0.0f) << "and leaves it upwards";
    const float speed = std::sqrt(c.velocity[0] * c.velocity[0] + c.velocity[1] * c.velocity[1] +
                                  c.velocity[2] * c.velocity[2]);
    // Half the old speed (about 100) times the scattered normal, whose
    // length lies between 0.5 and 1.66.
    EXPECT_GT(speed, 50.0f * 0.5f);
    EXPECT_LT(speed, 50.0f * 1.7f);
    EXPECT_EQ(c.bouncesLeft, kCartridgeCaseBounces - bounce);
  }
  c.position[1] = 50.0f;
  c.velocity[0] = c.velocity[2] = 0.0f;
  c.velocity[1] = -100.0f;
  StepCartridgeCases(1.0f);
  EXPECT_LT(c.position[1], -40.0f) << "no bounces left: through the floor";
  // The table is global and this test runs on the base fixture, so it empties the table itself.
  InitCartridgeCases();
}

}  // namespace

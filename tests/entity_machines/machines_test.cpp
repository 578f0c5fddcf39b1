// The machines: the object-behaviour list (its step, its deletions and its
// saved form), the turret aiming law (limits and turn rate) and the turret
// on a level object, missile flight (to a moving target, to a point), the
// helicopter's route and death, the launcher and the hover-bot's rules.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../tools/MeshWriter.h"
#include "../entity_game/EntityFixture.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/HelicopterBehavior.h"
#include "Entity/Behavior/HoverBotBehavior.h"
#include "Entity/Behavior/MissileOBehavior.h"
#include "Entity/Behavior/ObjectBehaviorList.h"
#include "Entity/Behavior/TurretAim.h"
#include "Entity/Behavior/TurretOBehavior.h"
#include "Entity/Brain/MachineBrains.h"
#include "Entity/Misc/WebAnalizer.h"
#include "LUA/Control/EntityList.h"
#include "PhysX/Explosions.h"
#include "PhysicsTestWorld.h"
#include "core/XmlTree.h"
#include "game/Projectiles.h"
#include "world/NakModel.h"

namespace {

// One frame at 60 frames a second. The loops below count time in these steps, so 300 steps stand
// for five seconds.
constexpr float kStep = 1.0f / 60.0f;
// Radians in one degree: multiply to get radians, divide to get degrees.
constexpr float kDeg = 0.017453292f;

// Counts the living ones; finishes at its `runs`-th update, and may append
// another behaviour to its list on its first.
class CountedObject : public CObjectBehavior {
 public:
  explicit CountedObject(int runsLeft, bool spawn = false) : runs(runsLeft), spawns(spawn) { ++Alive(); }
  ~CountedObject() override { --Alive(); }
  bool Update() override {
    ++updates;
    // The flag is cleared before the append, and the appended object is built with spawn false, so
    // exactly one extra behaviour appears however many passes follow.
    if (spawns && owner) {
      spawns = false;
      owner->Add(new CountedObject(-1));
    }
    // With runs 2 the first update leaves 1 and returns false, the second leaves 0 and returns
    // true. A negative count stops at the first test and is not decremented, so such an object
    // lives until its list deletes it.
    return runs >= 0 && --runs <= 0;
  }
  // The count sits in a function-local static, shared by constructor and destructor, so a test can
  // tell whether a list really deleted its objects without touching a dead pointer.
  static int& Alive() {
    static int alive = 0;
    return alive;
  }
  int runs;
  bool spawns;
  int updates = 0;
};

// Two persons behind one entity list: row 0 serves as the machine under test, row 1 as the player
// it aims at. Time moves only when a test calls Step, and the test then updates the list, brain or
// behaviour itself, so each test decides exactly what runs in a frame.
class MachinesTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    // The static count outlives a test, so it starts again from zero here.
    CountedObject::Alive() = 0;
    MakePerson(0, "models/guard.msh");
    MakePerson(1, "models/hero.msh", 10, true, true);
    list = std::make_unique<EntityList>(2);
    list->Attach(PersonTable);
    machine = list->GetByID(0);
    player = list->GetPlayer();
    ASSERT_NE(machine, nullptr);
    ASSERT_NE(player, nullptr);
    // The clock is set by hand, with a fixed step and a start at zero, which makes timer results
    // repeatable.
    GetStepTime()->step = kStep;
    GetStepTime()->now = 0.0f;
    FreeProjectileSlots();
    SetExplosionManagerFromText("");
  }
  void TearDown() override {
    // The list goes first, taking its entities and object behaviours with it while the explosion
    // manager, the projectile slots and the base fixture still exist.
    list.reset();
    DestroyExplosionManager();
    FreeProjectileSlots();
    EntityTest::TearDown();
  }
  // Advances the clock alone; nothing is updated. The old time is kept in previous before now
  // moves on, so the two stay one step apart.
  void Step() {
    GetStepTime()->previous = GetStepTime()->now;
    GetStepTime()->now += kStep;
  }
  ObjectBehaviorList& Objects() { return *list->GetObjectBehaviors(); }
  static int Flying() {
    int n = 0;
    for (uint32_t i = 0; i < Projectiles.count; ++i) n += Projectiles.slots[i].active ? 1 : 0;
    return n;
  }
  static XmlNode* Parse(const std::string& text) { return ParseXmlTree(text, "test"); }
  // The caller owns a parsed tree. Tests free it right after handing it to ReadDesc or a
  // constructor, so a behaviour must take its values out at that point and not keep the node. Null
  // is accepted.
  static void Free(XmlNode* node) {
    if (!node) return;
    node->Destroy();
    delete node;
  }

  std::unique_ptr<EntityList> list;
  // Both point into the list and are not owned here; they dangle once the list is reset.
  CEntity* machine = nullptr;
  CEntity* player = nullptr;
};

// A pure translation: the frame's axes stay the world's axes, so a gun mounted on it rests along
// world +x.
D3DXMATRIX At(float x, float y, float z) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, x, y, z);
  return m;
}

// Yaw measured from the rest axis +x, positive toward -z: a gun of (cos a, 0, -sin a) gives +a
// degrees.
float YawDegrees(const D3DXVECTOR3& gun) {
  float yaw = 0, pitch = 0;
  RelativeAimAngles(D3DXVECTOR3(1, 0, 0), gun, &yaw, &pitch);
  return yaw / kDeg;
}

}  // namespace

// ---- the list ----

TEST_F(MachinesTest, AFinishedBehaviourIsDeletedInItsPassAndItsSlotGoesAtTheNext) {
  Objects().Add(new CObjectBehavior());  // the bare base finishes at once
  // Runs of -1 keep the spawner alive through both passes. After the first the slots are null,
  // spawner, spawned; after the second only the last two remain.
  auto* spawner = new CountedObject(-1, true);
  Objects().Add(spawner);
  Objects().UpdateAll();
  ASSERT_EQ(Objects().Count(), 3u);
  EXPECT_EQ(Objects().At(0), nullptr) << "deleted, its slot null until the next pass";
  auto* spawned = dynamic_cast<CountedObject*>(Objects().At(2));
  ASSERT_NE(spawned, nullptr);
  EXPECT_EQ(spawned->updates, 1) << "appended behind the current entry: updated in the same pass";
  EXPECT_EQ(spawned->owner, &Objects());
  Objects().UpdateAll();
  EXPECT_EQ(Objects().Count(), 2u) << "the null slot is compacted away";
  list.reset();
  EXPECT_EQ(CountedObject::Alive(), 0) << "the entity list deletes what its list held";
}

TEST_F(MachinesTest, TheListIsSavedWholeAndALoadReplacesWhatWasThere) {
  auto* turret = new CTurretOBehavior(7, "Bip01");
  XmlNode* desc = Parse("<turret min_hor=\"-30\" max_hor=\"35\" rof=\"4\" damage=\"12\" notrace=\"1\" "
                        "local_pos=\"0 50 0\" sound=\"sounds/gun.wav\"/>");
  turret->ReadDesc(desc);
  Free(desc);
  // Turned away from the rest axis +x, so the check after loading can tell a restored direction
  // from a gun at rest.
  turret->gunDirection = D3DXVECTOR3(0, 0, 1);
  Objects().Add(turret);
  auto* doomed = new CountedObject(1);
  Objects().Add(doomed);
  XmlNode* missileDesc = Parse("<Missile wait=\"0.5\" max_speed=\"900\" force=\"30\"/>");
  // A missile that follows an entity. The pointer itself cannot survive a save, so the load has to
  // find the matching entity in the new list.
  auto* missile = new CMissileOBehavior(player, missileDesc);
  Free(missileDesc);
  missile->ComposeWorld();
  Objects().Add(missile);
  auto* toPoint = new CMissileOBehavior(D3DXVECTOR3(1, 2, 3), nullptr);
  // State and speed are set by hand so that the record describes a flight already under way,
  // without running any update.
  toPoint->state = CMissileOBehavior::kFlight;
  toPoint->speed = 250.0f;
  Objects().Add(toPoint);
  // The counted one finishes: the save is taken with its slot null.
  doomed->runs = 0;
  // Leaves a null slot instead of closing the gap. The saved list therefore has four entries:
  // turret, null, following missile, missile to a point, and the indexes checked after the load
  // rely on that order.
  Objects().DeleteAt(1);
  RocketCounter() = 41;
  const std::string saved = SavedEntities(*list);
  // Set back to zero after saving, so the 41 found at the end can only have come from the file.
  RocketCounter() = 0;

  MakePerson(0, "models/guard.msh");
  MakePerson(1, "models/hero.msh", 10, true, true);
  EntityList other(2);
  other.Attach(PersonTable);
  // The first counted object is already deleted, so this one brings the living count to 1; it must
  // fall to 0 when the load replaces the list's contents.
  other.GetObjectBehaviors()->Add(new CountedObject(-1));
  ASSERT_TRUE(LoadEntities(other, saved, "slot.emsav"));
  EXPECT_EQ(CountedObject::Alive(), 0) << "what the list held before the load is deleted";
  ObjectBehaviorList& loaded = *other.GetObjectBehaviors();
  ASSERT_EQ(loaded.Count(), 4u);
  EXPECT_EQ(loaded.At(1), nullptr) << "the null entry comes back null";
  auto* t = dynamic_cast<CTurretOBehavior*>(loaded.At(0));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->owner, &loaded);
  EXPECT_EQ(t->object, 7);
  EXPECT_EQ(t->bone, "Bip01");
  EXPECT_FLOAT_EQ(t->desc.minHor, -30.0f);
  EXPECT_FLOAT_EQ(t->desc.maxHor, 35.0f);
  EXPECT_FLOAT_EQ(t->desc.rof, 4.0f);
  EXPECT_FLOAT_EQ(t->desc.damage, 12.0f);
  EXPECT_TRUE(t->desc.notrace);
  EXPECT_EQ(t->desc.sound, "sounds/gun.wav");
  EXPECT_FLOAT_EQ(t->desc.local._42, 50.0f);
  EXPECT_FLOAT_EQ(t->gunDirection.z, 1.0f);
  // A rof of 4 shots a second gives an interval of 1 / 4 = 0.25 seconds.
  EXPECT_FLOAT_EQ(t->fireTimer.duration, 0.25f) << "restarted with 1 / rof";
  auto* m = dynamic_cast<CMissileOBehavior*>(loaded.At(2));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mode, CMissileOBehavior::kFollow);
  // Compared with the second list's player, not with the fixture's: the two lists hold different
  // entity objects.
  EXPECT_EQ(m->target, other.GetPlayer()) << "the target found again among the loaded entities";
  EXPECT_FLOAT_EQ(m->settings.max_speed, 900.0f);
  EXPECT_FLOAT_EQ(m->settings.force, 30.0f);
  EXPECT_EQ(m->emitterName, "rocket0");
  EXPECT_EQ(RocketCounter(), 41) << "the counter saved with the missiles comes back";
  auto* p = dynamic_cast<CMissileOBehavior*>(loaded.At(3));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->mode, CMissileOBehavior::kToPoint);
  EXPECT_EQ(p->state, CMissileOBehavior::kFlight);
  EXPECT_FLOAT_EQ(p->speed, 250.0f);
  EXPECT_FLOAT_EQ(p->targetPoint.z, 3.0f);
  EXPECT_EQ(p->target, nullptr);
}

TEST_F(MachinesTest, ASavedListWithAClassOrStateNoObjectHasIsRefusedAndTheListStays) {
  auto* missile = new CMissileOBehavior(D3DXVECTOR3(0, 0, 0), nullptr);
  Objects().Add(missile);
  // Taken while the list holds the missile alone; loaded at the end to show that the list still
  // accepts a good file after a refusal.
  const std::string good = SavedEntities(*list);
  Objects().Add(new CountedObject(-1));
  // The missile's state (3) and mode (1) sit before the rocket counter and
  // the emitter name at the record's end.
  missile->state = 3;
  missile->mode = 1;
  std::string bad = SavedEntities(*list);
  // Searched from the end because the same digits could also occur earlier in the file. Five
  // characters replace five, so the missile's state changes from 3 to 9 and all the text around it
  // stays where it was.
  const size_t at = bad.rfind(" 3 1 ");
  ASSERT_NE(at, std::string::npos);
  bad.replace(at, 5, " 9 1 ");
  EXPECT_FALSE(LoadEntities(*list, bad, "bad.emsav"));
  EXPECT_EQ(Objects().Count(), 2u) << "a refused file changes nothing";
  EXPECT_EQ(LogRows("bad.emsav"), 1u);
  EXPECT_TRUE(LoadEntities(*list, good, "good.emsav"));
}

// ---- the aiming law ----

TEST(TurretAimTest, TheGunTurnsAtItsRateWithinItsLimitsAndReturnsToRestOutsideThem) {
  struct Case {
    const char* what;
    float targetYaw, targetPitch;  // degrees, the target's direction from the gun
    float startYaw;                // degrees
    int steps;
    float expectYaw;               // degrees after the steps
  };
  // 40 degrees a second, 60 steps a second: 2/3 degree a step.
  const Case cases[] = {
      {"inside the limits: one step toward it", 8, 0, 0, 1, 40.0f / 60.0f},
      {"inside: reaches it exactly, no overshoot", 8, 0, 0, 20, 8.0f},
      {"inside, to the other side", -6, 0, 0, 30, -6.0f},
      {"beyond max_hor: back to rest", 45, 0, 5, 1, 5.0f - 40.0f / 60.0f},
      {"beyond max_hor: settles at rest", 45, 0, 5, 60, 0.0f},
      {"below min_vert: back to rest", 3, -30, 4, 90, 0.0f},
  };
  // The default limits and rate are what is tested: yaws of 8 and -6 lie inside them, a yaw of 45
  // and a pitch of -30 outside. At 2/3 degree a step, 8 degrees take 12 steps, so the remaining 8
  // of the 20 would reveal an overshoot; returning from 5 degrees takes 8 steps of the 60.
  TurretDesc desc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const D3DXMATRIX base = At(100, 50, 0);
    // A point 500 units from the gun in the wanted direction. Positive yaw goes toward -z, hence
    // the minus sign: yaw 8 and pitch 0 give about (595, 50, -70).
    const D3DXVECTOR3 target(100 + 500 * std::cos(c.targetYaw * kDeg) * std::cos(c.targetPitch * kDeg),
                             50 + 500 * std::sin(c.targetPitch * kDeg),
                             -500 * std::sin(c.targetYaw * kDeg) * std::cos(c.targetPitch * kDeg));
    D3DXVECTOR3 gun(std::cos(c.startYaw * kDeg), 0, -std::sin(c.startYaw * kDeg));
    // The direction returned by one call is the input of the next; that is how the turn adds up
    // over the steps.
    for (int i = 0; i < c.steps; ++i) gun = AimGun(base, &target, gun, desc, kStep, true).gunDirection;
    EXPECT_NEAR(YawDegrees(gun), c.expectYaw, 1e-3f);
  }
}

TEST(TurretAimTest, AGunThatMayNotTurnKeepsItsAnglesAndTheAimErrorIsMeasuredAlongTheBarrel) {
  TurretDesc desc;
  const D3DXMATRIX base = At(0, 0, 0);
  // Ten units aside at a distance of 100 is about 5.7 degrees, inside the limits, so a gun allowed
  // to turn would have moved. Held still, it must show that whole angle as its aim error.
  const D3DXVECTOR3 target(100, 0, -10);
  const GunAim kept = AimGun(base, &target, D3DXVECTOR3(1, 0, 0), desc, kStep, false);
  EXPECT_NEAR(YawDegrees(kept.gunDirection), 0.0f, 1e-4f);
  EXPECT_NEAR(AimErrorDegrees(kept.world, target), std::atan2(10.0f, 100.0f) / kDeg, 1e-3f);
  // Starts one degree off rest with no target: one step takes away 2/3 degree and leaves 1/3.
  const GunAim rest = AimGun(base, nullptr, D3DXVECTOR3(std::cos(kDeg), 0, -std::sin(kDeg)), desc, kStep, true);
  EXPECT_NEAR(YawDegrees(rest.gunDirection), 1.0f - 40.0f / 60.0f, 1e-3f) << "no target: toward rest";
}

TEST(TurretDescTest, DescriptionValuesThatAreNotFiniteNumbersGiveZeroOrKeepTheirDefault) {
  XmlNode* node = ParseXmlTree("<t rof=\"fast\" dps=\"1e999\" damage=\"7\" fx_scale=\"big\" fx_shift=\"2\" "
                               "local_pos=\"1 2\" local_rot=\"0 nan 0\" notrace=\"yes\" max_hor=\"25\"/>",
                               "t.xml");
  ASSERT_NE(node, nullptr);
  TurretDesc d;
  d.Read(node);
  node->Destroy();
  delete node;
  EXPECT_EQ(d.rof, 0.0f) << "a rate that is not a number: 0, and a turret that never fires";
  // A rate of 0 must give a huge interval instead of a division by zero that upsets the timer.
  EXPECT_EQ(d.FireInterval() > 1e30f, true);
  EXPECT_EQ(d.dps, 0.0f) << "an overflowing number is not taken";
  EXPECT_EQ(d.damage, 7.0f);
  EXPECT_EQ(d.fxScale, 1.0f) << "kept";
  EXPECT_EQ(d.fxShift, 2.0f);
  EXPECT_EQ(d.localPos, D3DXVECTOR3(0, 0, 0)) << "fewer than three numbers";
  EXPECT_EQ(d.localRot, D3DXVECTOR3(0, 0, 0));
  // The word yes does not switch the flag on; the other descriptions here use 1.
  EXPECT_FALSE(d.notrace);
  EXPECT_EQ(d.maxHor, 25.0f);
}

// ---- the turret on a level object ----

TEST_F(MachinesTest, TheTurretFiresAtThePlayerInItsSightsOnlyAndGoesWithItsObject) {
  struct Case {
    const char* what;
    D3DXVECTOR3 player;
    bool fires;
  };
  // The gun rests along +x from (0, 100, 0); the player's aim point is 80 up.
  const Case cases[] = {
      {"straight ahead", D3DXVECTOR3(600, 20, 0), true},
      {"ahead, a little aside", D3DXVECTOR3(600, 20, -40), true},
      {"beside it, out of the limits", D3DXVECTOR3(0, 20, 600), false},
      {"behind it", D3DXVECTOR3(-600, 20, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreeProjectileSlots();
    // With y at 20 the aim point lies at 20 + 80 = 100, the gun's own height, so only yaw decides
    // the outcome. The second case is 40 aside at 600, about 3.8 degrees, which the gun has to
    // turn through first.
    player->SetPosition(c.player);
    // Object -1 names no level object, so the mount is given by hand below.
    auto* turret = new CTurretOBehavior(-1, "Bip01");
    XmlNode* desc = Parse("<turret rof=\"2\" notrace=\"1\"/>");
    turret->ReadDesc(desc);
    Free(desc);
    turret->mount = At(0, 100, 0);
    Objects().Add(turret);
    // Two seconds at two shots a second make about four shots. At least three are asked for, which
    // leaves room for the first interval and the turn toward the target.
    for (int i = 0; i < 120; ++i) {
      Step();
      Objects().UpdateAll();
    }
    if (c.fires)
      EXPECT_GE(Flying(), 3) << "two shots a second";
    else
      EXPECT_EQ(Flying(), 0);
    Objects().DeleteAll();
  }
  // Its level object breaks: deleted at its next update.
  NakModels.rows.resize(1);
  NakModels.count = 1;
  Objects().Add(new CTurretOBehavior(0, "Bip01"));
  Objects().UpdateAll();
  EXPECT_NE(Objects().At(0), nullptr);
  NakModels.rows[0].destroyed = 1;
  Objects().UpdateAll();
  EXPECT_EQ(Objects().At(0), nullptr);
  // The model table is global, so it is emptied again for the tests that follow.
  NakModels.rows.clear();
  NakModels.count = 0;
}

TEST_F(MachinesTest, AScriptChosenTurretDescriptionStaysInsideTheGameFolder) {
  ASSERT_TRUE(dir.Write("scripts/turret.xml", "<turret rof=\"3\"/>"));
  ASSERT_TRUE(dir.Write("scripts/broken.xml", "<turret rof=\"3\""));
  // Two kinds of failure are kept apart. A path that leaves the game folder mounts nothing, while
  // an allowed path whose file is missing or cannot be parsed still mounts a turret with the
  // default rof of 1. A null logRow means that the log is not checked.
  struct Case {
    const char* path;
    bool mounted;
    float rof;
    const char* logRow;
  };
  const Case cases[] = {
      {"scripts/turret.xml", true, 3.0f, nullptr},
      {"../turret.xml", false, 0, "turret description [../turret.xml] refused"},
      {"/etc/passwd", false, 0, "turret description [/etc/passwd] refused"},
      {"scripts/missing.xml", true, 1.0f, "turret description [scripts/missing.xml] missing or damaged"},
      {"scripts/broken.xml", true, 1.0f, "turret description [scripts/broken.xml] missing or damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Objects().DeleteAll();
    EXPECT_EQ(Objects().AddTurret(0, c.path, "Bip01"), c.mounted);
    ASSERT_EQ(Objects().Count(), c.mounted ? 1u : 0u);
    // The list was emptied before AddTurret, so the single entry can only be a turret and the
    // static cast holds.
    if (c.mounted) EXPECT_FLOAT_EQ(static_cast<CTurretOBehavior*>(Objects().At(0))->desc.rof, c.rof);
    if (c.logRow) EXPECT_EQ(LogRows(c.logRow), 1u);
  }
}

// ---- missiles ----

TEST_F(MachinesTest, AHomingMissileCatchesAMovingTargetAndExplodesOnce) {
  player->SetPosition(D3DXVECTOR3(1500, 0, 0));
  XmlNode* desc = Parse("<Missile wait=\"0.2\" life_time=\"20\" max_speed=\"600\" force=\"20\" explode_radius=\"40\"/>");
  auto* missile = new CMissileOBehavior(player, desc);
  Free(desc);
  // Launched along +z, away from the target's side.
  missile->ComposeWorld();
  // Overwrites the composed frame with one at the origin facing +z. The target is on +x, so the
  // missile has to turn a quarter circle.
  D3DXMatrixIdentity(&missile->world);
  Objects().Add(missile);
  int steps = 0;
  D3DXVECTOR3 last(0, 0, 0);
  // Count is tested before At(0), since the list may be empty. A null slot means the missile was
  // deleted in the last pass; the 1200 steps match its life_time of 20 seconds.
  while (Objects().Count() > 0 && Objects().At(0) && steps < 60 * 20) {
    // The target walks along z at 100 units a second.
    player->SetPosition(player->GetPosition() + D3DXVECTOR3(0, 0, 100.0f * kStep));
    Step();
    // Read before the update, because the missile may be deleted in it and the pointer is then
    // dead. The position is thus one step old, up to 600 / 60 = 10 units behind, and the limit of
    // 60 allows for that on top of the radius of 40.
    last = D3DXVECTOR3(missile->world._41, missile->world._42, missile->world._43);
    Objects().UpdateAll();
    ++steps;
  }
  ASSERT_LT(steps, 60 * 20) << "it arrived before its life ran out";
  const D3DXVECTOR3 gap = player->GetPosition() - last;
  EXPECT_LT(D3DXVec3Length(&gap), 60.0f) << "it exploded at the target, where the target had gone";
  EXPECT_EQ(GetExplosionManager()->ActiveCount(), 1u) << "one explosion";
  Objects().UpdateAll();
  EXPECT_EQ(Objects().Count(), 0u);
}

TEST_F(MachinesTest, AMissileToAPointKeepsItsPointAndItsHeadingStraightAhead) {
  XmlNode* desc = Parse("<Missile wait=\"0\" max_speed=\"10\" force=\"50\" explode_radius=\"5\"/>");
  // A force of 50 against a max_speed of 10. At 50 units a second the 30 steps cover at most 25 of
  // the 400 units, so the missile is still far from its point when the loop ends.
  auto* missile = new CMissileOBehavior(D3DXVECTOR3(0, 0, 400), desc);
  Free(desc);
  D3DXMatrixIdentity(&missile->world);
  Objects().Add(missile);
  // The player stands on the line of flight and then moves off sideways, which would pull the
  // missile aside if it followed the player instead of its point.
  player->SetPosition(D3DXVECTOR3(0, 0, 100));
  for (int i = 0; i < 30 && Objects().At(0); ++i) {
    Step();
    Objects().UpdateAll();
    player->SetPosition(player->GetPosition() + D3DXVECTOR3(10, 0, 0));
    // The checks below read the missile directly, so they must not run once the list has deleted
    // it.
    if (!Objects().At(0)) break;
    EXPECT_EQ(missile->targetPoint, D3DXVECTOR3(0, 0, 400));
    EXPECT_FLOAT_EQ(missile->speed, 50.0f) << "a force above max_speed: the speed is the force";
    if (missile->state == CMissileOBehavior::kFlight) {
      EXPECT_NEAR(missile->world._31, 0.0f, 1e-5f) << "no flip on a target straight ahead";
      EXPECT_NEAR(missile->world._33, 1.0f, 1e-5f);
    }
  }
}

TEST_F(MachinesTest, TheLauncherFiresOneMissilePerIntervalAtAnEnemyInItsCone) {
  XmlNode* node = Parse("<MissileLauncher rof=\"1\" deviation=\"15\" local_pos=\"0 100 0\"><Missile wait=\"9\"/>"
                        "</MissileLauncher>");
  CMissileLauncherBrain brain;
  brain.ReadDesc(node);
  Free(node);
  // The brain is a local object outside the entity's abilities, so its owner is set by hand and
  // Update is called directly.
  brain.owner = machine;
  machine->SetYaw(0.0f);
  machine->SetPosition(D3DXVECTOR3(0, 0, 0));
  auto* perception = machine->Ability<CPerceptionAb>(kPerceptionSlot);
  ASSERT_NE(perception, nullptr);
  struct Case {
    const char* what;
    D3DXVECTOR3 enemy;
    size_t missiles;  // after three and a third seconds
  };
  // The launcher's axis: +x (the yaw-turned frame's x axis) from 100 up.
  const Case cases[] = {
      {"in the cone and in range", D3DXVECTOR3(1500, 20, 0), 3},
      {"out of the cone", D3DXVECTOR3(0, 20, 1500), 0},
      {"beyond 20 metres", D3DXVECTOR3(2100, 20, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Objects().DeleteAll();
    player->SetPosition(c.enemy);
    perception->SetTarget(player);
    // The timer starts with a full second to run. Over 200 steps, 3.33 seconds, it expires three
    // times, so three missiles are expected and not four.
    brain.fireTimer.Start(1.0f);
    for (int i = 0; i < 200; ++i) {
      Step();
      brain.Update();
    }
    // The object list is not updated in this loop, so no missile can finish, and the count is the
    // number launched.
    EXPECT_EQ(Objects().Count(), c.missiles);
  }
  perception->SetTarget(nullptr);
}

// ---- the helicopter ----

class HelicopterTest : public MachinesTest {
 protected:
  void SetUp() override {
    MachinesTest::SetUp();
    // The helicopter needs a perceived target from the start, because losing it changes the state
    // of an attack run.
    machine->Ability<CPerceptionAb>(kPerceptionSlot)->SetTarget(player);
    player->SetPosition(D3DXVECTOR3(0, 0, 3000));
    // Kept outside the entity's behaviour ability, so tests call Update on it directly and the
    // fixture must delete it.
    heli = new CHelicopterBehavior();
    heli->Attach(machine);
    heli->Start();
  }
  void TearDown() override {
    // Deleted before the base tear-down destroys the entity it is attached to. If the set-up
    // stopped early the pointer is still null, and deleting null does nothing.
    delete heli;
    MachinesTest::TearDown();
  }
  // Points are stored from the end backwards: the destination is first and the next point to fly
  // to is last. The path is handed over to the behaviour; the fixture does not delete it.
  void Route(const std::vector<D3DXVECTOR3>& destinationFirst, int state) {
    heli->path = new CPathTraking();
    for (const D3DXVECTOR3& p : destinationFirst) heli->path->points.push_back({p, -1});
    heli->state = state;
  }
  CHelicopterBehavior* heli = nullptr;
};

TEST_F(HelicopterTest, ItFliesItsRouteAtSevenHundredUnitsASecondAndEndsAFlyToAtItsEnd) {
  machine->SetPosition(D3DXVECTOR3(0, 0, 0));
  EXPECT_EQ(machine->GetAbility(kMoverSlot), nullptr) << "nothing else moves it";
  // The first point: 24 units away in the XZ plane, 500 higher: reached.
  Route({D3DXVECTOR3(700, 0, 0), D3DXVECTOR3(0, 500, 24)}, CHelicopterBehavior::kFlyTo);
  Step();
  EXPECT_FALSE(heli->Update());
  // The nearby point is dropped and the move toward the next one happens in the same update: 700 /
  // 60, about 11.67 units. Height plays no part in reaching a point, or the 500 units would have
  // kept it there.
  EXPECT_NEAR(machine->GetPosition().x, 700.0f / 60.0f, 1e-3f) << "on toward the next point at 700/60 a step";
  int steps = 1;
  bool finished = false;
  while (!finished && steps < 200) {
    Step();
    finished = heli->Update();
    ++steps;
  }
  EXPECT_TRUE(finished) << "the end of the path ends a fly-to";
  // 700 units at 700 a second are 60 steps; a point counts as reached a little before it, hence
  // slightly fewer.
  EXPECT_NEAR(steps, 59, 2);
}

TEST_F(HelicopterTest, LosingItsTargetOnAnAttackRunMakesItHoverFiveSeconds) {
  // The destination is 3000 units off, so the two updates, about 23 units, cannot end the run by
  // arrival. Only the lost target can change the state.
  Route({D3DXVECTOR3(3000, 0, 0)}, CHelicopterBehavior::kAttackRun);
  Step();
  heli->Update();
  EXPECT_EQ(heli->state, CHelicopterBehavior::kAttackRun);
  machine->Ability<CPerceptionAb>(kPerceptionSlot)->SetTarget(nullptr);
  Step();
  heli->Update();
  EXPECT_EQ(heli->state, CHelicopterBehavior::kHover) << "at once";
  // Given back right after the loss, to show that the hover runs its full time and does not stop
  // early for a target.
  machine->Ability<CPerceptionAb>(kPerceptionSlot)->SetTarget(player);
  const D3DXVECTOR3 held = machine->GetPosition();
  int steps = 0;
  while (heli->state == CHelicopterBehavior::kHover && steps < 400) {
    Step();
    heli->Update();
    ++steps;
    // Tested again after the update, since the one that ends the hover may already move the
    // machine.
    if (heli->state == CHelicopterBehavior::kHover) EXPECT_EQ(machine->GetPosition(), held);
  }
  EXPECT_NEAR(steps, 300, 2) << "the full five seconds, though the target is back";
}

TEST_F(HelicopterTest, ItsDeathBreaksItIntoThePartsThatLoadAndSwitchesItOff) {
  PhysicsTestWorld physics;
  ASSERT_TRUE(physics.Ready());
  const std::vector<uint8_t> part = meshwriter::Write(meshwriter::RigidBox(20.0f));
  ASSERT_TRUE(dir.Write("models/heli_a.msh", std::string(part.begin(), part.end())));
  ASSERT_TRUE(dir.Write("models/heli_b.msh", std::string(part.begin(), part.end())));
  // Three model names, of which the middle one has no file, so two parts should reach the debris.
  for (CVar& p : machine->Ability<CRpgAb>(kRpgSlot)->params)
    if (p.name == "Rpg::Helicopter_BrokenParts") p.SetFromString("models/heli_a.msh models/gone.msh models/heli_b.msh");
  CHelicopterDieBrain brain;
  brain.owner = machine;
  auto* behaviours = machine->Ability<CBehaviorAb>(kBehaviorSlot);
  CDeathRequestEvent death;
  EXPECT_TRUE(brain.OnEvent(death));
  // Slots the machine does not have are skipped. The behaviour ability is not among those switched
  // off: it still has to run the death behaviour below.
  for (int slot : {kMoverPostUpdateSlot, kMoverSlot, kRagdollSlot, kPerceptionSlot, kBrainSlot})
    if (CAbility* a = machine->GetAbility(slot)) EXPECT_FALSE(a->active) << slot;
  // The event only requests the death behaviour; it becomes the current one in this update.
  behaviours->Update();
  ASSERT_NE(behaviours->GetCurrent(), nullptr);
  EXPECT_EQ(behaviours->GetCurrent()->typeId, kHelicopterDieType);
  // Other requests afterwards: it stays.
  behaviours->SetBehavior(new CHelicopterBehavior());
  behaviours->Update();
  EXPECT_EQ(behaviours->GetCurrent()->typeId, kHelicopterDieType);
  ASSERT_EQ(physics.world->m_pendingDebris.size(), 1u);
  EXPECT_EQ(physics.world->m_pendingDebris[0].parts.size(), 2u) << "the missing part is skipped";
  EXPECT_EQ(physics.world->m_pendingDebris[0].quota, 5);
  behaviours->Update();
  EXPECT_FALSE(machine->IsEnabled()) << "switched off in the next update";
}

// ---- the hover-bot ----

TEST_F(MachinesTest, TheHoverBotHoversThreeToSevenSecondsAndStaysPutNearThePlayer) {
  CHoverBotBehavior bot;
  bot.Attach(machine);
  machine->SetPosition(D3DXVECTOR3(0, 0, 0));
  bot.Start();
  struct Case {
    float playerDistance;
    bool near;
  };
  // Pins the boundary: exactly 300 units still counts as near, 301 does not.
  for (const Case& c : {Case{300.0f, true}, Case{301.0f, false}}) {
    player->SetPosition(D3DXVECTOR3(c.playerDistance, 0, 0));
    EXPECT_EQ(bot.IsNearPlayer(), c.near) << c.playerDistance;
  }
  // The idle time is drawn anew at each start, so the range is checked over many draws.
  for (int i = 0; i < 50; ++i) {
    bot.StartIdle();
    EXPECT_GE(bot.idleTimer.duration, 3.0f);
    EXPECT_LE(bot.idleTimer.duration, 7.0f);
  }
  player->SetPosition(D3DXVECTOR3(200, 0, 0));
  bot.Update();
  // Eight seconds outlast the longest idle of seven, so at least one idle runs out here and the
  // bot has to choose what to do next with the player 200 units away.
  for (int i = 0; i < 8 * 60; ++i) {
    Step();
    bot.Update();
    ASSERT_NE(bot.state, CHoverBotBehavior::kMove) << "near the player it never flies";
  }
  const auto* rpg = machine->Ability<CRpgAb>(kRpgSlot);
  for (const CVar& p : rpg->params)
    if (p.name == "Rpg::CC_NoGravity") EXPECT_TRUE(p.boolValue) << "it flies";
}

// ---- the simple turret ----

TEST_F(MachinesTest, TheSimpleTurretFollowsTheEnemyItSeesAndFiresOnlyWithinRange) {
  struct Case {
    const char* what;
    bool seen;
    D3DXVECTOR3 enemy;
    bool animation;
    float yaw;  // degrees from rest after two seconds
    bool fires;
  };
  // The gun rests along +x from 100 units up; a seen point 100 units aside
  // at 1000 is 5.7 degrees off.
  const float aside = std::atan2(100.0f, 1000.0f) / kDeg;
  const Case cases[] = {
      {"seen, in range", true, D3DXVECTOR3(1000, 100, -100), true, aside, true},
      {"seen beyond 20 metres: followed, not fired at", true, D3DXVECTOR3(2500, 100, -250), true, aside, false},
      {"not seen: at rest, no shot", false, D3DXVECTOR3(1000, 100, -100), true, 0.0f, false},
      {"no animation ability: never turns, fires along its rest axis", true, D3DXVECTOR3(1000, 100, 0), false, 0.0f,
       true},
  };
  machine->SetPosition(D3DXVECTOR3(0, 0, 0));
  machine->SetYaw(0.0f);
  auto* perception = machine->Ability<CPerceptionAb>(kPerceptionSlot);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreeProjectileSlots();
    // The ability is gone for good from the shared machine, so this case has to stay last in the
    // table.
    if (!c.animation) machine->DeleteAbility(kAnimationSlot);
    XmlNode* node = Parse("<SimpleTurret local_pos=\"0 100 0\" deviation=\"3\"/>");
    // A new brain for each case, so the gun direction and timer of the case before do not carry
    // over.
    CSimpleTurretBrain brain;
    brain.ReadDesc(node);
    Free(node);
    brain.owner = machine;
    player->SetPosition(c.enemy);
    perception->perceived.clear();
    perception->SetTarget(c.seen ? player : nullptr);
    // The brain needs both the target and a perceived entry with the place where it was seen. That
    // place has y 100, the gun's height, so the expected angle is pure yaw.
    if (c.seen) perception->perceived.push_back({player, c.enemy});
    CPingEvent ping;
    for (int i = 0; i < 120; ++i) {
      Step();
      // This brain is driven by the ping event, one a step, and not by an Update call as the
      // launcher is.
      brain.OnEvent(ping);
    }
    EXPECT_NEAR(YawDegrees(brain.gunDirection), c.yaw, 0.05f) << "a yaw toward -z is positive";
    EXPECT_EQ(Flying() > 0, c.fires);
  }
}

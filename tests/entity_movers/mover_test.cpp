// The mover ability on its character controller in a running physics world:
// gravity and the foot position read back, placement, the distance cut,
// pushes, root motion, the ladder, gravity and damage volumes, and
// non-finite moves kept out of the physics world.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "../physics_world/PhysicsWorldFixture.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/MoverAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/abilities/BrainAb.h"
#include "entity/brains/DamageBrain.h"
#include "entity/brains/EventQueue.h"
#include "entity/control/EntityList.h"
#include "physics/bodies/BodyContacts.h"
#include "physics/level/LevelVolumeActors.h"
#include "physics/level/LevelVolumes.h"
#include "core/ConsoleVars.h"
#include "persons/PersonTable.h"
#include "world/SceneRecords.h"

namespace {

class MoverTest : public PhysicsSceneTest {
 protected:
  void SetUp() override {
    PhysicsSceneTest::SetUp();
    if (HasFatalFailure()) return;
    ReleasePersonTable();
    ASSERT_NE(MakeFloor(), nullptr);
    GetStepTime()->step = 1.0f / 60.0f;
    cv::aidistance = FLT_MAX;
    cv::disablehero = 0;
  }
  void TearDown() override {
    for (CEntity* e : entities) delete e;
    entities.clear();
    LevelVolumeRecords.clear();
    LevelVolumeGeometries.clear();
    ReleasePersonTable();
    DestroyStepTime();
    PhysicsSceneTest::TearDown();
  }

  // An entity on a person in slot `slot` standing at `at` (cm), with its
  // controller.
  CEntity* Make(int slot, const D3DXVECTOR3& at, bool player = false) {
    PersonRecord* p = AllocatePersonSlot(slot);
    std::strncpy(reinterpret_cast<char*>(p), "models/none.msh", 127);
    p->group = kEntityPersonGroup;
    p->sceneByte128 = 1;
    p->IsPlayer = player ? 1 : 0;
    if (PersonCount <= slot) PersonCount = slot + 1;
    auto* e = new CEntity(p, slot);
    e->SetPosition(at);
    e->heroFlag = player ? 1 : 0;
    entities.push_back(e);
    CMoverAb* m = GetMover(e);
    if (m) m->CreateController();
    return e;
  }
  static CMoverAb* Mover(CEntity* e) { return GetMover(e); }
  static CBrainAb* Brains(CEntity* e) { return e->Ability<CBrainAb>(kBrainSlot); }
  // A trigger box of that half size at the point (metres), in the actor group.
  NxShape* TriggerBox(const NxVec3& at, float half, NxActorGroup group) {
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(half, half, half);
    box.shapeFlags |= NX_TRIGGER_ENABLE;
    NxActorDesc d;
    d.shapes.pushBack(&box);
    d.globalPose.t = at;
    NxActor* a = scene().createActor(d);
    if (!a) return nullptr;
    a->setGroup(group);
    return a->getShapes()[0];
  }
  static CRpgAb* Rpg(CEntity* e) { return e->Ability<CRpgAb>(kRpgSlot); }

  // Game steps: movers, post-updates, the physics step.
  void Run(int steps) {
    for (int i = 0; i < steps; ++i) {
      for (auto* group : {&entities, &listed})
        for (CEntity* e : *group) e->UpdateAbilities(1u << kMoverSlot);
      for (auto* group : {&entities, &listed})
        for (CEntity* e : *group) e->UpdateAbilities(1u << kMoverPostUpdateSlot);
      Step(1);
    }
  }

  std::vector<CEntity*> entities;
  std::vector<CEntity*> listed;  // owned by an entity list of the test
};

TEST_F(MoverTest, FallsUnderGravityAndTheEntityReadsBackItsFoot) {
  CEntity* e = Make(0, D3DXVECTOR3(0, 200, 0));
  CMoverAb* m = Mover(e);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->controller, nullptr);
  EXPECT_EQ(m->controller->getActor()->getGroup(), kActorGroupController);
  EXPECT_EQ(m->controller->getActor()->userData, e);
  Run(180);
  // Foot on the floor: the skin width keeps the capsule just above it.
  EXPECT_NEAR(e->GetPosition().y, 0.0f, 2.0f);
  EXPECT_NEAR(e->GetPersRecord()->position[1], e->GetPosition().y, 1e-4f);
}

TEST_F(MoverTest, SetPositionPutsTheCentreAboveTheFoot) {
  CEntity* e = Make(0, D3DXVECTOR3(0, 0, 0));
  CMoverAb* m = Mover(e);
  ASSERT_NE(m->controller, nullptr);
  Run(1);  // the first update only starts the abilities
  Rpg(e)->SetParamFloat(RpgParamTable().at("CC_HeightOverSurface"), 0.05f);
  m->SetPosition(D3DXVECTOR3(150, 40, -80));
  const float r = Rpg(e)->Param(RpgParamTable().at("CC_CapRadius")).floatValue;
  const float h = Rpg(e)->Param(RpgParamTable().at("CC_CapHeight")).floatValue;
  const float skin = Rpg(e)->Param(RpgParamTable().at("CC_SkinWidth")).floatValue;
  EXPECT_NEAR(m->controller->getPosition().y, 0.4 + h * 0.5 + skin + r, 1e-5);
  EXPECT_NEAR(m->controller->getPosition().x, 1.5, 1e-5);
  // The entity reads back the foot plus the height over the surface.
  EXPECT_NEAR(e->GetPosition().y, 40.0f + 5.0f, 1e-3f);
  EXPECT_NEAR(e->GetPosition().z, -80.0f, 1e-3f);
}

TEST_F(MoverTest, FarFromThePlayerNothingMovesNotEvenByGravity) {
  EntityList list(3);
  PersonRecord* persons[kPersonTableSize] = {};
  const float xs[3] = {0, 300, 5000};
  for (int i = 0; i < 3; ++i) {
    persons[i] = AllocatePersonSlot(i);
    std::strncpy(reinterpret_cast<char*>(persons[i]), "models/none.msh", 127);
    persons[i]->group = kEntityPersonGroup;
    persons[i]->sceneByte128 = 1;
    persons[i]->IsPlayer = i == 0 ? 1 : 0;
    persons[i]->position[0] = xs[i];
    persons[i]->position[1] = 300;
  }
  PersonCount = 3;
  list.Attach(persons);
  for (int i = 0; i < 3; ++i) listed.push_back(list.GetByID(i));
  cv::aidistance = 10.0f;  // 1000 units
  Run(30);
  EXPECT_LT(list.GetByID(1)->GetPosition().y, 250.0f);  // near: falls
  EXPECT_FLOAT_EQ(list.GetByID(2)->GetPosition().y, 300.0f);  // far: stays
  listed.clear();
  list.Clear();
}

TEST_F(MoverTest, PushLastsHalfASecondAndAddsUp) {
  CEntity* hero = Make(0, D3DXVECTOR3(0, 0, 0), true);
  CMoverAb* m = Mover(hero);
  Run(2);
  const float x0 = hero->GetPosition().x;
  m->AddPush(NxVec3(1, 0, 0));
  Run(10);
  m->AddPush(NxVec3(1, 0, 0));  // restarts the time, doubles the speed
  EXPECT_NEAR(m->pushVelocity.x, 2.0f, 1e-6f);
  EXPECT_FLOAT_EQ(m->pushTime, 0.5f);
  Run(40);
  const float x1 = hero->GetPosition().x;
  EXPECT_GT(x1 - x0, 100.0f * (10 / 60.0f * 1 + 29 / 60.0f * 2) * 0.9f);
  Run(30);
  EXPECT_NEAR(hero->GetPosition().x, x1, 1.0f);  // the push is over
  // Only the hero is pushed.
  CEntity* other = Make(1, D3DXVECTOR3(500, 0, 0));
  Mover(other)->AddPush(NxVec3(5, 0, 0));
  EXPECT_EQ(Mover(other)->pushTime, 0.0f);
}

TEST_F(MoverTest, RootMotionMovesThePersonAndNonFiniteMotionIsDropped) {
  CEntity* e = Make(0, D3DXVECTOR3(0, 0, 0));
  auto* animation = e->Ability<CAnimationAb>(kAnimationSlot);
  ASSERT_NE(animation, nullptr);
  Run(5);
  const NxExtendedVec3 start = Mover(e)->controller->getPosition();
  struct Pending : CAnimationAb {
    static void Set(CAnimationAb* a, const D3DXVECTOR3& v) { static_cast<Pending*>(a)->Put(v); }
    void Put(const D3DXVECTOR3& v) { *const_cast<D3DXVECTOR3*>(&PendingRootDisplacement()) = v; }
  };
  for (int i = 0; i < 30; ++i) {
    Pending::Set(animation, D3DXVECTOR3(2, 0, 0));
    Run(1);
  }
  EXPECT_NEAR(Mover(e)->controller->getPosition().x - start.x, 30 * 0.02, 0.02);
  Pending::Set(animation, D3DXVECTOR3(NAN, 0, 0));
  Run(1);
  const NxExtendedVec3& p = Mover(e)->controller->getPosition();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  EXPECT_TRUE(Mover(e)->controller->getActor()->getGlobalPosition().isFinite());
  EXPECT_TRUE(std::isfinite(e->GetPosition().x));
}

TEST_F(MoverTest, NoGravityFollowsOnlyRootMotion) {
  CEntity* e = Make(0, D3DXVECTOR3(0, 300, 0));
  Rpg(e)->SetParamBool(RpgParamTable().at("CC_NoGravity"), true);
  Run(60);
  EXPECT_NEAR(e->GetPosition().y, 300.0f, 0.5f);
}

// The level's volumes as actors, and what their triggers do to a mover.
TEST_F(MoverTest, VolumeActorsGetTheirGroupsFlagsAndLists) {
  struct Row {
    int32_t kind;
    bool enabled;
    bool disabled;
  } rows[] = {{19, true, false}, {4, false, false}, {21, false, false}, {23, true, false}, {5, true, false},
              {3, true, false},  {0, true, false},  {9, true, false},   {3, true, true}};
  for (const Row& r : rows) {
    LevelVolumeRecord row;
    row.SetU8(LevelVolumeRecord::kEnabled, r.enabled ? 1 : 0);
    row.SetU8(LevelVolumeRecord::kDisabled, r.disabled ? 1 : 0);
    row.SetI32(LevelVolumeLayout::kKind, r.kind);
    for (size_t k = 0; k < 3; ++k) row.SetF32(LevelVolumeLayout::kHalfExtents + 4 * k, 50);
    LevelVolumeRecords.push_back(row);
  }
  UpdateLevelVolumes();
  for (auto& r : LevelVolumeRecords) r.kind = r.I32(LevelVolumeLayout::kKind);
  CreateVolumeActors(*world);
  // 19 and 4 (inactive too), 23 (21 is inactive): three bodies.
  ASSERT_EQ(world->m_volumeBodies.size(), 3u);
  EXPECT_EQ(world->m_volumeBodies[0]->getGroup(), kActorGroupVolumeBody19);
  EXPECT_EQ(world->m_volumeBodies[0]->getShapes()[0]->getGroup(), 21);
  EXPECT_EQ(world->m_volumeBodies[1]->getGroup(), kActorGroupVolumeBody4);
  EXPECT_TRUE(world->m_volumeBodies[1]->readActorFlag(NX_AF_DISABLE_COLLISION));
  EXPECT_EQ(world->m_volumeBodies[2]->getGroup(), kActorGroupVolumeBody23);
  ASSERT_EQ(world->m_waterTriggers.size(), 1u);
  EXPECT_STREQ(world->m_waterTriggers[0]->getName(), "water");
  EXPECT_TRUE(world->m_waterTriggers[0]->getShapes()[0]->getFlag(NX_TRIGGER_ENABLE));
  EXPECT_FALSE(world->m_waterTriggers[0]->getShapes()[0]->getFlag(NX_SF_DISABLE_COLLISION));
  // The disabled ladder row has no actor.
  ASSERT_EQ(world->m_ladderTriggers.size(), 1u);
  NxShape* ladder = world->m_ladderTriggers[0]->getShapes()[0];
  EXPECT_EQ(ladder->getGroup(), 24);
  for (NxShapeFlag f : {NX_TRIGGER_ENABLE, NX_SF_DISABLE_COLLISION, NX_SF_DISABLE_RAYCASTING, NX_SF_DISABLE_RESPONSE})
    EXPECT_TRUE(ladder->getFlag(f));
  EXPECT_EQ(world->m_ladderTriggers[0]->userData, &LevelVolumeRecords[5]);
  ASSERT_EQ(world->m_gravityTriggers.size(), 1u);
  EXPECT_STREQ(world->m_gravityTriggers[0]->getName(), "gravity");
  ASSERT_EQ(world->m_damageTriggers.size(), 1u);
  EXPECT_STREQ(world->m_damageTriggers[0]->getName(), "damage zone");
}

TEST_F(MoverTest, LadderGravityAndDamageVolumesActOnTheMover) {
  EntityList list(2);
  PersonRecord* persons[kPersonTableSize] = {};
  PersonRecord* hero = AllocatePersonSlot(0);
  std::strncpy(reinterpret_cast<char*>(hero), "models/none.msh", 127);
  hero->group = kEntityPersonGroup;
  hero->sceneByte128 = 1;
  hero->IsPlayer = 1;
  hero->position[1] = 0;
  PersonCount = 1;
  persons[0] = hero;
  list.Attach(persons);
  CEntity* e = list.GetPlayer();
  ASSERT_NE(e, nullptr);
  CMoverAb* m = Mover(e);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->controller, nullptr);
  NxShape& body = *m->controller->getActor()->getShapes()[0];

  LevelVolumeRecords.resize(3);
  for (auto& r : LevelVolumeRecords) r.SetU8(LevelVolumeRecord::kEnabled, 1);
  // Trigger shapes of the three kinds, by hand (the handlers read the row).
  auto trigger = [&](int row, NxActorGroup group) {
    NxShape* shape = TriggerBox(NxVec3(30, 0, 0), 0.5f, group);
    shape->getActor().userData = &LevelVolumeRecords[size_t(row)];
    return shape;
  };
  NxShape* ladder = trigger(0, kActorGroupLadder);
  LadderTriggerHandler(*ladder, body, NX_TRIGGER_ON_ENTER);
  EXPECT_TRUE(m->IsOnLadder());
  EXPECT_EQ(m->ladderIndex, 0);
  EXPECT_EQ(cv::disablehero, 1);
  LadderTriggerHandler(*ladder, body, NX_TRIGGER_ON_LEAVE);
  EXPECT_FALSE(m->IsOnLadder());
  EXPECT_EQ(cv::disablehero, 0);
  // Switched off while the player is on it: off the ladder.
  LadderTriggerHandler(*ladder, body, NX_TRIGGER_ON_ENTER);
  LevelVolumeRecords[0].SetU8(LevelVolumeRecord::kEnabled, 0);
  LadderTriggerHandler(*ladder, body, NX_TRIGGER_ON_STAY);
  EXPECT_FALSE(m->IsOnLadder());
  EXPECT_EQ(cv::disablehero, 0);

  LevelVolumeRecord& g = LevelVolumeRecords[1];
  g.SetF32(LevelVolumeLayout::kKnockDirection + 4, 3);
  g.SetF32(LevelVolumeLayout::kKnockStrength, 6);
  GravityTriggerHandler(*trigger(1, kActorGroupGravity), body, NX_TRIGGER_ON_STAY);
  EXPECT_NEAR(m->extraDisplacement.y, 6.0f / 60.0f, 1e-6f);

  // The damage zone hands the entity a damage event of its step's share
  // (kind 5, no bone, factor 0.7), which the damage brain applies: health
  // goes down, and a zone that takes the last of it kills (a death
  // request), where health alone would leave the entity standing below 0.
  CRpgAb* rpg = Rpg(e);
  RegisterDamageBrains();
  CBrain* damageBrain = GetBrainFactory().Create("Damage", nullptr);
  ASSERT_NE(damageBrain, nullptr);
  damageBrain->SetOwner(e);
  Brains(e)->brains.push_back(damageBrain);
  // The queued events handed to the damage brain.
  const auto hand = [&] {
    std::vector<CDamageEvent> queued;
    GetEventQueue()->ForEach([&](const CEvent& event) {
      if (event.type == kEventDamage) queued.push_back(static_cast<const CDamageEvent&>(event));
    });
    GetEventQueue()->Clear();
    for (CDamageEvent& event : queued) damageBrain->OnEvent(event);
  };
  LevelVolumeRecords[2].SetF32(LevelVolumeLayout::kKnockStrength, 600);
  rpg->SetParamFloat(80, 0.0f);  // "Rpg::Armor": health takes it all
  const float hp = rpg->Param(kRpgHP).floatValue;
  GetEventQueue()->Clear();
  DamageTriggerHandler(*trigger(2, kActorGroupDamage), body, NX_TRIGGER_ON_STAY);
  ASSERT_EQ(GetEventQueue()->Size(), 1u);
  GetEventQueue()->ForEach([&](const CEvent& event) {
    ASSERT_EQ(event.type, kEventDamage);
    const auto& hurt = static_cast<const CDamageEvent&>(event);
    EXPECT_EQ(hurt.target, e->GetID());
    EXPECT_NEAR(hurt.desc.damage, 600.0f / 60.0f * 0.01f, 1e-6f);
    EXPECT_EQ(hurt.desc.kind, 5);
    EXPECT_EQ(hurt.desc.bone, -1);
    EXPECT_FLOAT_EQ(hurt.desc.factor, 0.7f);
  });
  hand();
  damageBrain->Update();
  EXPECT_NEAR(rpg->Param(kRpgHP).floatValue, hp - 600.0f / 60.0f * 0.01f, 1e-4f);
  rpg->SetParamFloat(kRpgHP, 0.05f);
  DamageTriggerHandler(*trigger(2, kActorGroupDamage), body, NX_TRIGGER_ON_STAY);
  hand();
  damageBrain->Update();
  EXPECT_TRUE(rpg->IsDead());
  size_t deaths = 0;
  GetEventQueue()->ForEach([&](const CEvent& event) { deaths += event.type == kEventDeathRequest ? 1 : 0; });
  EXPECT_EQ(deaths, 1u) << "the zone's last share kills";
  GetEventQueue()->Clear();
  list.Clear();
}

// A moving level object's trigger carries the entity on it by the
// object's move since the last step (x 1.1), when that is more than 1 cm
// after the record's scale, and a lethal object kills it; a trigger shape
// whose user data is no moving-trigger record carries nothing.
TEST_F(MoverTest, AMovingObjectsTriggerCarriesTheEntityAndALethalOneKills) {
  CEntity* e = Make(0, D3DXVECTOR3(0, 0, 0));
  CMoverAb* m = Mover(e);
  ASSERT_NE(m->controller, nullptr);
  NxShape& body = *m->controller->getActor()->getShapes()[0];
  NxShape* platform = TriggerBox(NxVec3(0.5f, 0, 0), 1.0f, kActorGroupGameBody);
  ASSERT_NE(platform, nullptr);
  NxShape& trigger = *platform;
  struct Case {
    const char* what;
    bool record;
    float moved;  // metres along x since the last step
    float scale;
    bool lethal;
    float carried;  // metres along x
    size_t deaths;
  };
  const Case cases[] = {
      {"no record", false, 0.2f, 1.0f, false, 0.0f, 0},
      {"a step of 20 cm", true, 0.2f, 1.0f, false, 0.22f, 0},
      {"half a centimetre", true, 0.005f, 1.0f, false, 0.0f, 0},
      {"half a centimetre at scale 0.5", true, 0.01f, 0.5f, false, 0.011f, 0},
      {"a lethal object moving", true, 0.2f, 1.0f, true, 0.22f, 1},
      {"a lethal object at rest", true, 0.0f, 1.0f, true, 0.0f, 0},
  };
  int other = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovingTriggerRecord record;
    record.previousPose = trigger.getGlobalPose();
    record.previousPose.t.x -= c.moved;
    record.scale = c.scale;
    record.lethal = c.lethal;
    if (c.record)
      SetMovingTriggerRecord(trigger, &record);
    else
      trigger.userData = &other;
    EXPECT_EQ(MovingTriggerOf(trigger), c.record ? &record : nullptr);
    m->extraDisplacement = NxVec3(0, 0, 0);
    m->platformCarry = false;
    GetEventQueue()->Clear();
    PlatformTriggerHandler(trigger, body, NX_TRIGGER_ON_STAY);
    EXPECT_NEAR(m->extraDisplacement.x, c.carried, 1e-5f);
    EXPECT_NEAR(m->extraDisplacement.y, 0.0f, 1e-5f);
    EXPECT_EQ(m->platformCarry, c.carried > 0.0f);
    size_t deaths = 0;
    GetEventQueue()->ForEach([&](const CEvent& event) {
      if (event.type == kEventDeathRequest && event.target == e->GetID()) ++deaths;
    });
    EXPECT_EQ(deaths, c.deaths);
    SetMovingTriggerRecord(trigger, nullptr);
  }
  // The pair of controllers and game bodies is handled.
  EXPECT_EQ(GetPhysics()->m_triggerHandlers[kActorGroupController][kActorGroupGameBody], &PlatformTriggerHandler);
  EXPECT_EQ(GetPhysics()->m_triggerHandlers[kActorGroupGameBody][kActorGroupController], &PlatformTriggerHandler);
  GetEventQueue()->Clear();
}

TEST_F(MoverTest, ControllersPushEachOtherAtMostTwiceAStep) {
  CEntity* a = Make(0, D3DXVECTOR3(0, 0, 0));
  CEntity* b = Make(1, D3DXVECTOR3(70, 0, 0));
  Run(10);
  auto* animation = a->Ability<CAnimationAb>(kAnimationSlot);
  for (int i = 0; i < 60; ++i) {
    *const_cast<D3DXVECTOR3*>(&animation->PendingRootDisplacement()) = D3DXVECTOR3(3, 0, 0);
    Run(1);
    EXPECT_LE(Mover(a)->pushCount, 3);
    const NxExtendedVec3 pa = Mover(a)->controller->getPosition(), pb = Mover(b)->controller->getPosition();
    // Never inside each other (two radii of 0.3 m).
    ASSERT_GT(std::hypot(pb.x - pa.x, pb.z - pa.z), 0.6);
  }
  EXPECT_GT(b->GetPosition().x, 100.0f);  // b was pushed
}

// A push moves the other character within the same step whether its own
// move comes after the push (the push rides along with it), came before it,
// or does not happen at all (the post-step update makes it): by the step
// length away from the pusher and a third of that sideways, and the entity
// reads the pushed position back.
TEST_F(MoverTest, APushMovesTheOtherWithinTheStepWhicheverMovesFirst) {
  struct Case {
    const char* name;
    bool pushedFirst;  // the pushed one's update runs before the pusher's
    bool pushedSkips;  // the pushed one's own update does nothing
  };
  const Case cases[] = {{"pusher first", false, false}, {"pushed first", true, false}, {"pushed skips", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (CEntity* e : entities) delete e;
    entities.clear();
    CEntity *a = nullptr, *b = nullptr;
    if (c.pushedFirst) {
      b = Make(1, D3DXVECTOR3(85, 0, 0));
      a = Make(0, D3DXVECTOR3(0, 0, 0));
    } else {
      a = Make(0, D3DXVECTOR3(0, 0, 0));
      b = Make(1, D3DXVECTOR3(85, 0, 0));
    }
    Run(10);  // both stand on the floor
    Mover(b)->skip = c.pushedSkips;
    const NxExtendedVec3 before = Mover(b)->controller->getPosition();
    auto* animation = a->Ability<CAnimationAb>(kAnimationSlot);
    *const_cast<D3DXVECTOR3*>(&animation->PendingRootDisplacement()) = D3DXVECTOR3(10, 0, 0);
    Run(1);
    EXPECT_EQ(Mover(a)->pushCount, 1);
    const NxExtendedVec3 after = Mover(b)->controller->getPosition();
    const double step = GetStepTime()->step;
    EXPECT_NEAR(after.x - before.x, step, 1e-3);          // away from the pusher
    EXPECT_NEAR(after.z - before.z, -step * 0.3, 1e-3);   // and aside, across its move
    EXPECT_NEAR(b->GetPosition().x, float(after.x * 100.0), 0.01f);
    EXPECT_EQ(Mover(b)->pendingPushes, 0);
  }
}

}  // namespace

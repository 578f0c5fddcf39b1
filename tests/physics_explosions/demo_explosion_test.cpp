// A grenade in the loaded demo level: the crate is pushed away from the
// centre and upwards, and a person in the front takes, summed over its bone
// events, the explosion's damage weighted by the bone factors.
#include <cmath>

#include "../../tools/DemoPhysics.h"
#include "../physics_breaking/DemoCrateWorld.h"
#include "entity/abilities/MoverAb.h"
#include "entity/abilities/BrainAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/brains/Brain.h"
#include "entity/brains/EventQueue.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/Explosions.h"
#include "physics/PhysicsHooks.h"
#include "physics/ragdolls/Ragdoll.h"
#include "base/math/MathUtilRandom.h"
#include "app/ServiceBindings.h"
#include "persons/PersonTable.h"
#include "world/NakModel.h"

namespace {

std::string DemoSettings() {
  for (const auto& file : demophysics::Files())
    if (file.first == "scripts/Explosions/settings.xml") return file.second;
  return {};
}

class DemoExplosionTest : public DemoCrateWorldTest {
 protected:
  void SetUp() override {
    DemoCrateWorldTest::SetUp();
    SetExplosionManagerFromText(DemoSettings());
    GetStepTime()->step = kStep;
  }
  // The level load releases the game and its explosion manager: the demo's
  // types are read after it.
  void LoadDemo() {
    LoadDemoLevel();
    SetExplosionManagerFromText(DemoSettings());
    GetStepTime()->step = kStep;
  }
  void TearDown() override {
    DestroyExplosionManager();
    GetEventQueue()->Clear();
    NakModelsInvulnerable = 0;
    if (world) world->m_raycastsDisabled = false;
    DemoCrateWorldTest::TearDown();
  }
  static constexpr float kStep = 1.0f / 60.0f;
};

TEST_F(DemoExplosionTest, GrenadeTypeIsReadFromTheDemoSettings) {
  const ExplosionType* grenade = GetExplosionManager()->FindType("Grenade");
  ASSERT_NE(grenade, nullptr);
  EXPECT_FLOAT_EQ(grenade->maxHpDamage, 300.0f);
  EXPECT_FLOAT_EQ(grenade->scaleSpeed, 1500.0f);
  EXPECT_FLOAT_EQ(grenade->lifeTime, 0.3f);
  EXPECT_EQ(grenade->sounds.size(), 1u);
  EXPECT_EQ(grenade->emitters.size(), 1u);
  EXPECT_EQ(GetExplosionManager()->FindType("grenade"), nullptr) << "type names are case-sensitive";
}

TEST_F(DemoExplosionTest, GrenadePushesTheCrateAwayAndUp) {
  LoadDemo();
  if (HasFatalFailure()) return;
  NakModelsInvulnerable = 1;  // the crate stays whole: its own body is pushed
  GameDynamicBody* crate = world->FindBodyOfRow(0);
  ASSERT_NE(crate, nullptr);
  NxActor* actor = GameBodies[0].actor;
  ASSERT_NE(actor, nullptr);
  const NxVec3 before = actor->getGlobalPosition();
  const float centre[3] = {before.x * 100.0f - 150.0f, before.y * 100.0f, before.z * 100.0f};
  EngineSrand(7);
  addSphericalExplosion(centre, "Grenade");
  float highest = before.y;
  // The change of the crate's velocity by its first push, before the step
  // (where the floor's friction turns its spin into sliding): the impulse's
  // direction, wherever on the crate it was applied.
  NxVec3 firstPush(0, 0, 0);
  for (int i = 0; i < 30 && GetExplosionManager()->ActiveCount(); ++i) {
    const NxVec3 v = actor->getLinearVelocity();
    RunExplosions();
    if (firstPush.magnitude() == 0.0f) firstPush = actor->getLinearVelocity() - v;
    game()->StepPhysics(kStep);
    world->update(kStep);
    highest = std::fmax(highest, actor->getGlobalPosition().y);
  }
  EXPECT_EQ(GetExplosionManager()->ActiveCount(), 0u) << "finished after its life time";
  for (int i = 0; i < 10; ++i) {
    game()->StepPhysics(kStep);
    world->update(kStep);
    highest = std::fmax(highest, actor->getGlobalPosition().y);
  }
  const NxVec3 moved = actor->getGlobalPosition() - before;
  EXPECT_GT(moved.x, 0.1f) << "pushed away from the centre";
  // From the centre the crate's corners lie within 40 units of its line
  // along x at 110 units and more: the push leaves along that line, lifted.
  EXPECT_GT(firstPush.x, 2.0f * std::fabs(firstPush.z)) << "along the line from the centre";
  EXPECT_GT(firstPush.y, 0.0f) << "and upwards";
  EXPECT_NEAR(firstPush.magnitude(), 600.0f * kStep / actor->getMass(), 1e-3f) << "the type's impulse for one step";
  EXPECT_GT(highest, before.y + 0.01f) << "the push lifts";
}

TEST_F(DemoExplosionTest, PersonTakesTheFactorWeightedDamageOfItsBones) {
  LoadDemo();
  if (HasFatalFailure()) return;
  EntityList* list = game()->m_pEM;
  ASSERT_NE(list, nullptr);
  int person = -1;
  for (int p = 0; p < kRagdollRowCount && person < 0; ++p) {
    if (!list->GetByID(p)) continue;
    // The person's kinematic ragdoll bodies, as its ragdoll ability keeps them.
    if (RagdollRows[p].bodies.empty()) BuildPersonRagdoll(p, true);
    if (!RagdollRows[p].bodies.empty()) person = p;
  }
  ASSERT_GE(person, 0) << "no demo person with ragdoll bodies";
  CEntity* entity = list->GetByID(person);
  auto* rpg = entity->Ability<CRpgAb>(kRpgSlot);
  ASSERT_NE(rpg, nullptr);
  rpg->SetParamFloat(kRpgHP, 1000.0f);
  // Every target exposed: the damage is the formula's alone.
  world->m_raycastsDisabled = true;
  const float* at = PersonTable[person]->position;
  const float centre[3] = {at[0] - 120.0f, at[1] + 50.0f, at[2]};
  EngineSrand(11);
  CSphericalExplosion* e = new CSphericalExplosion(centre, "Grenade");
  // A front wide enough to hold the whole person in this step.
  e->frontRadius = 1000.0f;
  e->frontSize = 5000.0f;
  double expected = 0.0, factorSum = 0.0;
  for (const RagdollBody& body : RagdollRows[person].bodies) {
    if (!body.used || !body.actor) continue;
    const float factor = body.link ? body.link->boneFactor : 0.0f;
    factorSum += factor;
    const NxVec3 g = body.actor->getGlobalPosition();
    const float p[3] = {g.x * 100.0f, g.y * 100.0f, g.z * 100.0f};
    const float d = std::sqrt((p[0] - centre[0]) * (p[0] - centre[0]) + (p[1] - centre[1]) * (p[1] - centre[1]) +
                              (p[2] - centre[2]) * (p[2] - centre[2]));
    expected += factor * std::fabs(300.0 - 300.0 * d / (0.3 * 1500.0)) * kStep;
  }
  ASSERT_GT(factorSum, 0.0);
  expected /= factorSum;
  GetExplosionManager()->Add(e);
  GetEventQueue()->Clear();
  RunExplosions();
  GetEventQueue()->Dispatch(list);
  // The damage brain applies what it collected at its update.
  auto* brains = entity->Ability<CBrainAb>(kBrainSlot);
  ASSERT_NE(brains, nullptr);
  for (CBrain* b : brains->Brains()) b->Update();
  EXPECT_NEAR(1000.0 - rpg->Param(kRpgHP).floatValue, expected, 1e-3 + expected * 1e-4);
  EXPECT_GT(expected, 0.0);

  // A dead person gets no damage.
  rpg->SetParamFloat(kRpgHP, 0.0f);
  CSphericalExplosion* again = new CSphericalExplosion(centre, "Grenade");
  again->frontRadius = 1000.0f;
  again->frontSize = 5000.0f;
  GetExplosionManager()->Add(again);
  RunExplosions();
  GetEventQueue()->Dispatch(list);
  EXPECT_FLOAT_EQ(rpg->Param(kRpgHP).floatValue, 0.0f);
}

TEST_F(DemoExplosionTest, PlayerInTheFrontTakesTheDamageAtItsPlace) {
  LoadDemo();
  if (HasFatalFailure()) return;
  CEntity* player = game()->m_pEM ? game()->m_pEM->GetPlayer() : nullptr;
  ASSERT_NE(player, nullptr) << "the hero is the player entity";
  const CMoverAb* mover = GetMover(player);
  NxActor* actor = mover && mover->GetController() ? mover->GetController()->getActor() : nullptr;
  ASSERT_NE(actor, nullptr) << "the hero stands in its controller";
  NxBounds3 box;
  actor->getShapes()[0]->getWorldBounds(box);
  const NxVec3 mid = (box.min + box.max) * 50.0f;
  const D3DXVECTOR3 at = player->GetPosition();
  // Beside the hero in the open first room.
  const float centre[3] = {at.x - 150.0f, at.y + 40.0f, at.z + 60.0f};
  const float reach = std::sqrt((mid.x - centre[0]) * (mid.x - centre[0]) + (mid.y - centre[1]) * (mid.y - centre[1]) +
                                (mid.z - centre[2]) * (mid.z - centre[2]));
  const double d = std::sqrt(double(at.x - centre[0]) * (at.x - centre[0]) + double(at.y - centre[1]) * (at.y - centre[1]) +
                             double(at.z - centre[2]) * (at.z - centre[2]));
  const double expected = std::fabs(300.0 - 300.0 * d / (0.3 * 1500.0)) * kStep;
  // The front grows 25 units in the step; its band holds the controller's
  // box centre (first case) or has passed it (second case).
  struct Case {
    const char* name;
    float radiusAfterStep, frontSize;
    bool hit;
  };
  const Case cases[] = {{"in the band", reach + 10.0f, 20.0f, true},
                        {"the band has passed", reach - 30.0f + 60.0f, 20.0f, false},
                        {"not reached yet", reach - 5.0f, 20.0f, false}};
  for (const Case& c : cases) {
    EngineSrand(5);
    GetEventQueue()->Clear();
    auto* e = new CSphericalExplosion(centre, "Grenade");
    e->frontRadius = c.radiusAfterStep - 25.0f;
    e->frontSize = c.frontSize;
    GetExplosionManager()->Add(e);
    RunExplosions();
    int events = 0;
    GetEventQueue()->ForEach([&](const CEvent& ev) {
      if (ev.type != kEventDamage || ev.target != player->GetID()) return;
      const auto& desc = static_cast<const CDamageEvent&>(ev).desc;
      ++events;
      EXPECT_NEAR(desc.damage, expected, 1e-4 + expected * 1e-4) << c.name;
      EXPECT_EQ(desc.kind, 2) << c.name;
      EXPECT_EQ(desc.staminaDamage, 0.0f) << c.name;
      EXPECT_EQ(desc.bone, -1) << "other fields keep their defaults";
      EXPECT_EQ(desc.pushStrength, 0.0f) << "the controller is not pushed";
    });
    EXPECT_EQ(events, c.hit ? 1 : 0) << c.name;
    DestroyExplosionManager();
    SetExplosionManagerFromText(DemoSettings());
  }
  EXPECT_GT(expected, 0.0);
}

TEST_F(DemoExplosionTest, SmallBlastOfTheLevelScriptThrowsTheMovedSecondCrate) {
  LoadDemo();
  if (HasFatalFailure()) return;
  // The level script's move: the second crate three metres along +z.
  NxActor* crate = GameBodies.size() > 2 ? GameBodies[2].actor : nullptr;
  ASSERT_NE(crate, nullptr);
  crate->setGlobalPosition(crate->getGlobalPosition() + NxVec3(0.0f, 0.0f, 3.0f));
  for (int i = 0; i < 30; ++i) {
    game()->StepPhysics(kStep);
    world->update(kStep);
  }
  const NxVec3 before = crate->getGlobalPosition();
  EngineSrand(3);
  const float behind[3] = {-60.0f, 20.0f, 480.0f};
  addSphericalExplosion(behind, "Small");
  float farthest = 0.0f;
  for (int i = 0; i < 40; ++i) {
    RunExplosions();
    game()->StepPhysics(kStep);
    world->update(kStep);
    farthest = std::fmax(farthest, (crate->getGlobalPosition() - before).magnitude());
  }
  EXPECT_GT(farthest, 0.05f) << "the small blast behind the moved crate throws it";
}

// The blast reaches the AI and the player only through the hooks the
// application binds: without them (a program that binds none) it still
// pushes the crate, and posts no event and touches no entity.
TEST_F(DemoExplosionTest, OnlyTheBoundHooksCarryABlastToTheEntities) {
  LoadDemo();
  if (HasFatalFailure()) return;
  NakModelsInvulnerable = 1;
  CEntity* player = game()->m_pEM ? game()->m_pEM->GetPlayer() : nullptr;
  ASSERT_NE(player, nullptr);
  NxActor* crate = GameBodies[0].actor;
  ASSERT_NE(crate, nullptr);
  // The hooks are bound again however the case ends.
  struct Rebind {
    ~Rebind() { BindSubsystemHooks(); }
  } rebind;
  const D3DXVECTOR3 at = player->GetPosition();
  const float centre[3] = {at.x - 150.0f, at.y + 40.0f, at.z + 60.0f};
  for (const bool bound : {true, false}) {
    if (bound)
      BindSubsystemHooks();
    else
      SetPhysicsHooks(PhysicsHooks());
    GetEventQueue()->Clear();
    crate->setLinearVelocity(NxVec3(0, 0, 0));
    const NxVec3 before = crate->getLinearVelocity();
    EngineSrand(5);
    // A front wide enough to hold the hero and the crate in one step.
    auto* e = new CSphericalExplosion(centre, "Grenade");
    e->frontRadius = 1000.0f;
    e->frontSize = 5000.0f;
    GetExplosionManager()->Add(e);
    RunExplosions();
    int danger = 0, damage = 0;
    GetEventQueue()->ForEach([&](const CEvent& ev) {
      danger += ev.type == kEventDangerous;
      damage += ev.type == kEventDamage && ev.target == player->GetID();
    });
    EXPECT_EQ(danger, bound ? 1 : 0) << (bound ? "bound" : "unbound");
    EXPECT_EQ(damage, bound ? 1 : 0) << (bound ? "bound" : "unbound");
    EXPECT_GT((crate->getLinearVelocity() - before).magnitude(), 0.0f) << "the crate is pushed either way";
    DestroyExplosionManager();
    SetExplosionManagerFromText(DemoSettings());
  }
}

}  // namespace

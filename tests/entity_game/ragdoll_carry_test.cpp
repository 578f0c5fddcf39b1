// The demo level's persons and crate through the game step: the guard's
// ragdoll follows its animation as kinematic bodies, a deadly hit hands it
// to the simulation and it comes to rest on the floor (dropping its pistol
// and keeping its radio); the player picks up the second crate, carries it
// in view, and throws or drops it, with the keys' timing rules.
#include <cmath>
#include <sstream>
#include <map>

#include "../../tools/DemoPhysics.h"
#include "../physics_breaking/DemoCrateWorld.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/InventoryAb.h"
#include "entity/abilities/MoverAb.h"
#include "entity/abilities/PlayerCarryAb.h"
#include "entity/abilities/RagdollAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/StayBehavior.h"
#include "entity/brains/EventQueue.h"
#include "persons/models/ModelDrawRequests.h"
#include "entity/control/EntityList.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/Explosions.h"
#include "physics/ragdolls/Ragdoll.h"
#include "base/math/MathUtilRandom.h"
#include "core/ConsoleVars.h"
#include "app/GameWorker.h"
#include "core/Input.h"
#include "core/ActionKeys.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "persons/PersonTable.h"
#include "device/CameraState.h"
#include "device/FrameClock.h"
#include "device/video/Video.h"
#include "world/NakModel.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;

class DemoItemsTest : public DemoCrateWorldTest {
 protected:
  // Blasts the named person from the wall side until it dies; its body
  // falls and lies where it stood.
  // West of it by `west` cm (0: point-blank, at its feet).
  void BlastUntilDeadAndFallen(const char* name, float west = 70.0f);
  // The explosion manager with the demo's explosion types.
  static void UseDemoExplosionSettings() {
    for (const auto& file : demophysics::Files())
      if (file.first == "scripts/Explosions/settings.xml") SetExplosionManagerFromText(file.second);
  }
  void TearDown() override {
    ReleaseKeys();
    cv::disablehero = 0;
    NakModelsInvulnerable = 0;
    MenuState = 1;
    GetEventQueue()->Clear();
    DemoCrateWorldTest::TearDown();
  }
  void Load() {
    LoadDemoLevel();
    if (HasFatalFailure()) return;
    MenuState = 0;
    VideoPlaying = 0;
    OverlayPageOpen = 0;
    cv::slowmo = 0;
    cv::ai = 1;
    FrameTime = kStep;
    StepAccumulator = 0.0f;
    list = game()->m_pEM;
    ASSERT_NE(list, nullptr);
    // The demo persons patrol and wander; here they stand where the level
    // puts them.
    for (unsigned i = 0; i < list->GetActiveCount(); ++i) {
      CEntity* e = list->GetActive(i);
      auto* behaviors = e ? e->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr;
      if (!behaviors || e->IsPlayer()) continue;
      behaviors->SetBehavior(new CStayBehavior());
      behaviors->SetAsDefault();
    }
  }
  void GameSteps(int n) {
    for (int i = 0; i < n; ++i) RunWorkerCommand(kWorkerGameUpdate);
  }
  CEntity* Named(const std::string& name) const {
    for (unsigned i = 0; i < list->GetActiveCount(); ++i)
      if (list->GetActive(i) && list->GetActive(i)->GetName() == name && !list->GetActive(i)->IsPlayer())
        return list->GetActive(i);
    return nullptr;
  }

  // Keys of the two carry actions (Enter and Space here), held or pressed
  // at this poll.
  static constexpr uint8_t kPickKey = 28, kThrowKey = 57;
  void Key(int slot, uint8_t code, bool held, bool pressed) {
    ActionKeyTable[slot] = code;
    KeyboardState[code] = held ? 0x80 : 0;
    ActionKeyEdges[slot] = pressed ? 1 : 0;
  }
  void ReleaseKeys() {
    Key(kActionCarryPick, kPickKey, false, false);
    Key(kActionCarryThrow, kThrowKey, false, false);
  }

  EntityList* list = nullptr;
};

// Lowest and highest centre of the ragdoll's body shapes (the bodies' own
// frames sit at the figure's origin) and the fastest body.
struct RagdollState {
  float lowest = 1e9f, highest = -1e9f, fastest = 0.0f;
};
RagdollState Measure(int person) {
  RagdollState s;
  for (const RagdollBody& b : RagdollRows[person].bodies) {
    if (!b.actor || b.actor->getNbShapes() == 0) continue;
    const NxVec3 p = b.actor->getShapes()[0]->getGlobalPosition() * 100.0f;
    s.lowest = std::fmin(s.lowest, p.y);
    s.highest = std::fmax(s.highest, p.y);
    s.fastest = std::fmax(s.fastest, b.actor->getLinearVelocity().magnitude());
  }
  return s;
}

}  // namespace

TEST_F(DemoItemsTest, GuardRagdollFollowsThenFallsAndRestsOnTheFloorWhenKilled) {
  Load();
  if (HasFatalFailure()) return;
  CEntity* guard = Named("guard");
  ASSERT_NE(guard, nullptr);
  const int id = guard->GetID();
  auto* ragdoll = guard->Ability<CRagdollAb>(kRagdollSlot);
  ASSERT_NE(ragdoll, nullptr);
  EXPECT_EQ(list->GetPlayer()->Ability<CRagdollAb>(kRagdollSlot), nullptr) << "the player has none";
  GameSteps(30);
  ASSERT_TRUE(ragdoll->IsRagdollOn());
  ASSERT_GT(RagdollRows[id].bodyCount, 0u);
  for (const RagdollBody& b : RagdollRows[id].bodies)
    if (b.actor) EXPECT_TRUE(b.actor->readBodyFlag(NX_BF_KINEMATIC));
  EXPECT_EQ(PersonRagdollActive(id), 1);
  // The kinematic bodies stand where the guard stands, upright.
  const RagdollState standing = Measure(id);
  EXPECT_GT(standing.highest, floorY + 120.0f) << "the head is up";
  float root[3];
  ASSERT_TRUE(GetRagdollRootPosition(id, root));
  const float* at = guard->GetPersRecord()->position;
  EXPECT_NEAR(root[0], at[0], 40.0f);
  EXPECT_NEAR(root[2], at[2], 40.0f);

  // Its items: the pistol current, the radio always shown.
  auto* inventory = guard->Ability<CInventoryAb>(kInventorySlot);
  ASSERT_NE(inventory, nullptr);
  EXPECT_EQ(inventory->Items().size(), 2u);
  ASSERT_NE(inventory->GetCurrentItem(), nullptr);
  const size_t itemsBefore = WorldItemRecords.size();

  // A deadly hit.
  CDamageEvent hit;
  CDamageEvent::TDesc desc;
  desc.damage = 500.0f;
  desc.bone = 3;  // the upper spine, pushed from the front
  desc.pushDirection[2] = -1.0f;
  desc.pushStrength = 30.0f;
  hit.SetDesc(desc);
  guard->SendEvent(hit);
  // The damage brain applies it at its next update and asks for the death,
  // which the die brain turns into the die behaviour.
  GameSteps(5);
  EXPECT_TRUE(guard->Ability<CRpgAb>(kRpgSlot)->IsDead());
  EXPECT_EQ(PersonRagdollActive(id), 2);
  for (const RagdollBody& b : RagdollRows[id].bodies)
    if (b.actor) EXPECT_FALSE(b.actor->readBodyFlag(NX_BF_KINEMATIC));
  EXPECT_EQ(inventory->Items().size(), 1u) << "the pistol is dropped, the radio stays";
  EXPECT_EQ(inventory->Items().count("radio"), 1u);
  ASSERT_EQ(WorldItemRecords.size(), itemsBefore + 1) << "the pistol lies in the world";
  EXPECT_GE(WorldItemRecords.back().I32(WorldItemRecord::kAmmo), 2);

  GameSteps(240);
  const RagdollState lying = Measure(id);
  EXPECT_LT(lying.highest, standing.highest - 40.0f) << "the body falls";
  const RagdollBody& pelvis = RagdollRows[id].bodies[0];
  EXPECT_LT(pelvis.actor->getShapes()[0]->getGlobalPosition().y * 100.0f, floorY + 60.0f) << "it sinks to the floor";
  EXPECT_EQ(guard->Ability<CMoverAb>(kMoverSlot)->GetController(), nullptr) << "no capsule holds it up";
  EXPECT_GT(lying.lowest, floorY - 5.0f) << "on the floor, not through it";
  EXPECT_LT(lying.fastest, 0.2f) << "at rest";
  ASSERT_TRUE(GetRagdollRootPosition(id, root));
  EXPECT_LT(std::hypot(root[0] - at[0], root[2] - at[2]), 150.0f) << "where the guard stood";

  // Switching the ability off releases the ragdoll.
  ragdoll->Deactivate();
  EXPECT_EQ(RagdollRows[id].bodyCount, 0u);
  EXPECT_FALSE(ragdoll->IsRagdollOn());
}

TEST_F(DemoItemsTest, PersonWithARagdollStateAlreadySetGetsNoRagdollFromTheAbility) {
  Load();
  if (HasFatalFailure()) return;
  CEntity* guard = Named("guard");
  ASSERT_NE(guard, nullptr);
  SetPersonRagdollActive(guard->GetID(), 1);
  GameSteps(5);
  EXPECT_FALSE(guard->Ability<CRagdollAb>(kRagdollSlot)->IsRagdollOn());
  EXPECT_EQ(RagdollRows[guard->GetID()].bodyCount, 0u);
  // Enabling builds it anyway, and again on a second call.
  guard->Ability<CRagdollAb>(kRagdollSlot)->EnableRagdoll();
  const uint32_t bodies = RagdollRows[guard->GetID()].bodyCount;
  EXPECT_GT(bodies, 0u);
  guard->Ability<CRagdollAb>(kRagdollSlot)->EnableRagdoll();
  EXPECT_EQ(RagdollRows[guard->GetID()].bodyCount, bodies);
  // A saved game's restore: -1 does nothing, a person index builds it
  // kinematic without releasing first.
  auto* ragdoll = guard->Ability<CRagdollAb>(kRagdollSlot);
  ragdoll->DisableRagdoll();
  EXPECT_EQ(RagdollRows[guard->GetID()].bodyCount, 0u);
  ragdoll->RestoreRagdoll(-1);
  EXPECT_FALSE(ragdoll->IsRagdollOn());
  ragdoll->RestoreRagdoll(guard->GetID());
  EXPECT_TRUE(ragdoll->IsRagdollOn());
  EXPECT_EQ(ragdoll->GetPersonIndex(), guard->GetID());
  ASSERT_EQ(RagdollRows[guard->GetID()].bodyCount, bodies);
  for (const RagdollBody& b : RagdollRows[guard->GetID()].bodies)
    if (b.actor) EXPECT_TRUE(b.actor->readBodyFlag(NX_BF_KINEMATIC));
}

// The entity archive keeps a fallen guard: its ragdoll comes back simulated
// with its bodies where they lay, its inventory without the dropped pistol.
// A ragdoll still following the animation comes back kinematic.
TEST_F(DemoItemsTest, SavedRagdollsComeBackInTheirState) {
  Load();
  if (HasFatalFailure()) return;
  CEntity* guard = Named("guard");
  ASSERT_NE(guard, nullptr);
  const int id = guard->GetID();
  GameSteps(30);
  ASSERT_EQ(PersonRagdollActive(id), 1);
  std::stringstream following;
  ASSERT_TRUE(list->Save(following));

  CDamageEvent hit;
  CDamageEvent::TDesc desc;
  desc.damage = 500.0f;
  hit.SetDesc(desc);
  guard->SendEvent(hit);
  GameSteps(240);
  ASSERT_EQ(PersonRagdollActive(id), 2);
  const NxVec3 pelvis = RagdollRows[id].bodies[0].actor->getGlobalPosition();
  std::stringstream fallen;
  ASSERT_TRUE(list->Save(fallen));

  RagdollRows[id].bodies[0].actor->setGlobalPosition(pelvis + NxVec3(5, 5, 5));
  ASSERT_TRUE(list->Load(fallen, "fallen.emsav"));
  guard = list->GetByID(id);
  ASSERT_NE(guard, nullptr);
  auto* ragdoll = guard->Ability<CRagdollAb>(kRagdollSlot);
  ASSERT_NE(ragdoll, nullptr);
  EXPECT_TRUE(ragdoll->IsRagdollOn());
  EXPECT_EQ(PersonRagdollActive(id), 2);
  ASSERT_GT(RagdollRows[id].bodyCount, 0u);
  for (const RagdollBody& b : RagdollRows[id].bodies)
    if (b.actor) EXPECT_FALSE(b.actor->readBodyFlag(NX_BF_KINEMATIC));
  const NxVec3 back = RagdollRows[id].bodies[0].actor->getGlobalPosition();
  EXPECT_NEAR(back.x, pelvis.x, 1e-3f);
  EXPECT_NEAR(back.y, pelvis.y, 1e-3f);
  EXPECT_NEAR(back.z, pelvis.z, 1e-3f);
  auto* inventory = guard->Ability<CInventoryAb>(kInventorySlot);
  ASSERT_NE(inventory, nullptr);
  EXPECT_EQ(inventory->Items().size(), 1u);
  EXPECT_EQ(inventory->Items().count("radio"), 1u);
  GameSteps(60);
  EXPECT_LT(Measure(id).fastest, 0.5f) << "still at rest";

  ASSERT_TRUE(list->Load(following, "following.emsav"));
  EXPECT_EQ(PersonRagdollActive(id), 1);
  for (const RagdollBody& b : RagdollRows[id].bodies)
    if (b.actor) EXPECT_TRUE(b.actor->readBodyFlag(NX_BF_KINEMATIC));
  EXPECT_EQ(list->GetByID(id)->Ability<CInventoryAb>(kInventorySlot)->Items().size(), 2u);
}

class DemoCarryTest : public DemoItemsTest {
 protected:
  // The hero stands 150 units behind the second crate (row 2) and the
  // camera looks over it at the crate, as the game camera does.
  void Aim() {
    Load();
    if (HasFatalFailure()) return;
    NakModelsInvulnerable = 1;
    hero = list->GetPlayer();
    ASSERT_NE(hero, nullptr);
    carry = hero->Ability<CPlayerCarryAb>(kPlayerCarrySlot);
    ASSERT_NE(carry, nullptr);
    crate = GameBodies.size() > 2 ? GameBodies[2].actor : nullptr;
    ASSERT_NE(crate, nullptr);
    const NxVec3 c = crate->getGlobalPosition() * 100.0f;
    hero->SetPosition(D3DXVECTOR3(c.x, floorY, c.z + 150.0f));
    const float eye[3] = {c.x, floorY + 350.0f, c.z + 900.0f}, target[3] = {c.x, floorY, c.z};
    for (int k = 0; k < 3; ++k) {
      CameraState.eye[k] = eye[k];
      CameraState.target[k] = target[k];
    }
    ReleaseKeys();
  }
  // One carry update and one physics step, the step clock advancing.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      StepTime* t = GetStepTime();
      t->step = kStep;
      t->previous = t->now;
      t->now += kStep;
      carry->Update();
      ActionKeyEdges[kActionCarryPick] = ActionKeyEdges[kActionCarryThrow] = 0;
      game()->StepPhysics(kStep);
      world->update(kStep);
    }
  }
  void Pick() {
    Key(kActionCarryPick, kPickKey, true, true);
    Tick();
    Key(kActionCarryPick, kPickKey, false, false);
  }

  CEntity* hero = nullptr;
  CPlayerCarryAb* carry = nullptr;
  NxActor* crate = nullptr;
};

TEST_F(DemoCarryTest, PickCarryAndThrowTheCrate) {
  Aim();
  if (HasFatalFailure()) return;
  const NxVec3 before = crate->getGlobalPosition();
  Pick();
  ASSERT_EQ(carry->GetState(), CPlayerCarryAb::kGrabbing) << "mass " << crate->getMass();
  EXPECT_EQ(carry->GetCarriedObject(), 2);
  EXPECT_TRUE(crate->readBodyFlag(NX_BF_KINEMATIC));
  // During the grab neither drop nor throw acts.
  Key(kActionCarryThrow, kThrowKey, true, true);
  Tick();
  EXPECT_EQ(carry->GetState(), CPlayerCarryAb::kGrabbing);
  EXPECT_EQ(cv::disablehero, 1);
  Key(kActionCarryThrow, kThrowKey, false, false);
  Tick(30);
  EXPECT_EQ(carry->GetState(), CPlayerCarryAb::kHolding);
  // Held at the crate model's carry place: 130 ahead of the view's origin
  // (100 above the hero's feet), 60 below it.
  const NxVec3 held = carry->GetCarriedActor()->getGlobalPosition() * 100.0f;
  const D3DXVECTOR3 hero0 = hero->GetPosition();
  EXPECT_LT(held.z, hero0.z - 80.0f) << "in front, towards the view";
  EXPECT_NEAR(held.x, hero0.x, 5.0f);
  EXPECT_GT(held.y, floorY) << "lifted";
  EXPECT_GT(held.y - before.y * 100.0f, 5.0f);

  // Charge for the full time and let go: a throw along the view.
  Key(kActionCarryThrow, kThrowKey, true, true);
  Tick();
  EXPECT_EQ(carry->GetState(), CPlayerCarryAb::kCharging);
  Key(kActionCarryThrow, kThrowKey, true, false);
  Tick(200);
  EXPECT_FLOAT_EQ(carry->throwCharge, 3.0f) << "capped at PL_MaxThrowForceTime";
  Key(kActionCarryThrow, kThrowKey, false, false);
  Tick();
  EXPECT_EQ(carry->GetState(), CPlayerCarryAb::kCoolingDown);
  EXPECT_EQ(carry->GetCarriedActor(), nullptr);
  NxActor* thrown = GameBodies[2].actor;
  ASSERT_NE(thrown, nullptr);
  EXPECT_FALSE(thrown->readBodyFlag(NX_BF_KINEMATIC));
  const NxVec3 from = thrown->getGlobalPosition();
  // No pick during the cool-down.
  Pick();
  EXPECT_EQ(carry->GetState(), CPlayerCarryAb::kCoolingDown);
  Tick(30);
  EXPECT_EQ(carry->GetState(), CPlayerCarryAb::kIdle);
  EXPECT_EQ(cv::disablehero, 0);
  const NxVec3 moved = thrown->getGlobalPosition() - from;
  EXPECT_LT(moved.z, -0.5f) << "thrown away from the camera";
}

// The carried object is kept in use (in the world's draw, update and hit
// passes) while it is grabbed and held; the row's first byte, whether the
// object exists at all, is never written.
TEST_F(DemoCarryTest, TheCarriedObjectIsKeptInUseAndItsExistsByteIsLeft) {
  Aim();
  if (HasFatalFailure()) return;
  NakModel& row = NakModels.rows[2];
  row.removed = 1;
  Pick();
  Tick();
  ASSERT_EQ(carry->GetState(), CPlayerCarryAb::kGrabbing);
  EXPECT_EQ(row.removed, 0) << "in use once grabbed";
  EXPECT_EQ(row.active, 1);
  row.removed = 1;
  row.active = 0;
  Tick(30);
  ASSERT_EQ(carry->GetState(), CPlayerCarryAb::kHolding);
  EXPECT_EQ(row.removed, 0) << "in use while held";
  EXPECT_EQ(row.active, 0) << "the exists byte is not the carry's";
  row.active = 1;
  // Nothing carried: no row is touched.
  Key(kActionCarryPick, kPickKey, true, true);
  Tick();
  Key(kActionCarryPick, kPickKey, false, false);
  ASSERT_EQ(carry->GetCarriedObject(), -1);
  row.removed = 1;
  carry->SetHighlight(false);
  EXPECT_EQ(row.removed, 1);
  row.removed = 0;
}

TEST_F(DemoCarryTest, DropAfterATapAndWhatCannotBePicked) {
  Aim();
  if (HasFatalFailure()) return;
  Pick();
  Tick(31);
  ASSERT_EQ(carry->GetState(), CPlayerCarryAb::kHolding);
  Pick();  // the same key drops
  EXPECT_EQ(carry->GetState(), CPlayerCarryAb::kCoolingDown);
  NxActor* dropped = GameBodies[2].actor;
  ASSERT_NE(dropped, nullptr);
  EXPECT_FALSE(dropped->readBodyFlag(NX_BF_KINEMATIC));
  Tick(120);
  EXPECT_EQ(carry->GetState(), CPlayerCarryAb::kIdle);
  EXPECT_LT(dropped->getLinearVelocity().magnitude(), 0.2f) << "fell and lies";

  // Mass limits are exclusive; a kinematic object and one out of reach stay.
  auto* rpg = hero->Ability<CRpgAb>(kRpgSlot);
  const int minMass = RpgParamTable().at("PL_MinCarryMass"), maxMass = RpgParamTable().at("PL_MaxCarryMass");
  const float mass = dropped->getMass();
  struct Case {
    const char* what;
    float min, max;
    bool kinematic;
    float back;  // hero distance behind the crate
  };
  const Case cases[] = {{"mass equals the minimum", mass, mass + 10, false, 150},
                        {"mass equals the maximum", mass - 10, mass, false, 150},
                        {"kinematic", mass - 10, mass + 10, true, 150},
                        {"farther than 3 m", mass - 10, mass + 10, false, 450}};
  for (const Case& c : cases) {
    rpg->SetParamFloat(minMass, c.min);
    rpg->SetParamFloat(maxMass, c.max);
    if (c.kinematic) dropped->raiseBodyFlag(NX_BF_KINEMATIC);
    const NxVec3 p = dropped->getGlobalPosition() * 100.0f;
    hero->SetPosition(D3DXVECTOR3(p.x, floorY, p.z + c.back));
    const float eye[3] = {p.x, floorY + 350.0f, p.z + c.back + 750.0f}, target[3] = {p.x, floorY, p.z};
    for (int k = 0; k < 3; ++k) {
      CameraState.eye[k] = eye[k];
      CameraState.target[k] = target[k];
    }
    Pick();
    EXPECT_EQ(carry->GetState(), CPlayerCarryAb::kIdle) << c.what;
    dropped->clearBodyFlag(NX_BF_KINEMATIC);
  }
  // Inside the limits it is picked again.
  rpg->SetParamFloat(minMass, mass - 10);
  rpg->SetParamFloat(maxMass, mass + 10);
  const NxVec3 p = dropped->getGlobalPosition() * 100.0f;
  hero->SetPosition(D3DXVECTOR3(p.x, floorY, p.z + 150.0f));
  Pick();
  EXPECT_EQ(carry->GetState(), CPlayerCarryAb::kGrabbing);

  // Its body going away leaves the ability idle.
  GameDynamicBody* body = world->FindBodyOfRow(2);
  ASSERT_NE(body, nullptr);
  world->RemoveFromBodyList(body);
  delete body;
  EXPECT_EQ(carry->GetState(), CPlayerCarryAb::kIdle);
  EXPECT_EQ(carry->GetCarriedActor(), nullptr);
  EXPECT_EQ(cv::disablehero, 0);
}

TEST_F(DemoCarryTest, NonFinitePoseIsLoggedAndNotHandedOver) {
  Aim();
  if (HasFatalFailure()) return;
  Pick();
  ASSERT_NE(carry->GetCarriedActor(), nullptr);
  const NxVec3 before = carry->GetCarriedActor()->getGlobalPosition();
  NxMat34 pose;
  pose.id();
  pose.t = NxVec3(std::nanf(""), 0, 0);
  carry->SetCarriedPose(pose);
  Tick(0);
  game()->StepPhysics(kStep);
  const NxVec3 after = carry->GetCarriedActor()->getGlobalPosition();
  EXPECT_TRUE(std::isfinite(after.x));
  EXPECT_NEAR(after.x, before.x, 1e-3f);
}

// What an explosion at a person does in the running game: grenades at its feet
// (each takes about a quarter of the guard's hit points), the game step
// carrying their damage to it, kill it, and it falls. Each demo person in a
// level of its own: the guard's grenades can throw the frail wanderer's
// body off the first room's open west edge (the demo's rooms have no outer
// walls), where it falls without end.
void DemoItemsTest::BlastUntilDeadAndFallen(const char* name, float west) {
  SCOPED_TRACE(name);
  Load();
  if (HasFatalFailure()) return;
  EngineSrand(1);
  UseDemoExplosionSettings();
  GameSteps(10);
  CEntity* person = Named(name);
  ASSERT_NE(person, nullptr);
  const int id = person->GetID();
  const RagdollState standing = Measure(id);
  ASSERT_GT(RagdollRows[id].bodyCount, 0u);
  ASSERT_EQ(RagdollRows[id].jointCount, RagdollRows[id].bodyCount - 1) << "every part joined";
  const D3DXVECTOR3 at = person->GetPosition();
  // On its west side, so that the blasts throw the body east, into the
  // room, away from the room's open edges.
  const float centre[3] = {at.x - west, at.y + 20.0f, at.z};
  int grenades = 0;
  for (; grenades < 8 && !person->Ability<CRpgAb>(kRpgSlot)->IsDead(); ++grenades) {
    addSphericalExplosion(centre, "Grenade");
    GameSteps(40);
  }
  EXPECT_TRUE(person->Ability<CRpgAb>(kRpgSlot)->IsDead()) << "after " << grenades << " grenades";
  EXPECT_EQ(PersonRagdollActive(id), 2);
  GameSteps(240);
  const RagdollState lying = Measure(id);
  EXPECT_LT(lying.highest, standing.highest - 40.0f) << "the body falls";
  EXPECT_GT(lying.lowest, floorY - 5.0f);
  float root[3];
  ASSERT_TRUE(GetRagdollRootPosition(id, root));
  EXPECT_LT(std::hypot(root[0] - at.x, root[2] - at.z), 200.0f) << "where it stood";
  DestroyExplosionManager();
}

TEST_F(DemoItemsTest, GrenadesAtTheGuardKillItAndItFalls) { BlastUntilDeadAndFallen("guard"); }
TEST_F(DemoItemsTest, GrenadesAtTheSentryKillItAndItFalls) { BlastUntilDeadAndFallen("sentry"); }
// Point-blank blasts throw the light ragdoll bodies hard at the floor: the
// body still lies on it and does not fall out of the world.
TEST_F(DemoItemsTest, PointBlankGrenadesLeaveTheGuardOnTheFloor) { BlastUntilDeadAndFallen("guard", 0.0f); }

// A person killed while walking leaves the world sound: the simulation goes
// on and a grenade still throws the second crate about.
TEST_F(DemoItemsTest, WorldStaysSoundAfterAWalkingPersonDies) {
  Load();
  if (HasFatalFailure()) return;
  UseDemoExplosionSettings();
  NakModelsInvulnerable = 1;
  CEntity* guard = Named("guard");
  ASSERT_NE(guard, nullptr);
  ASSERT_TRUE(RequestPersonAnimation(guard->GetID(), 1));
  GameSteps(120);
  CDamageEvent hit;
  CDamageEvent::TDesc desc;
  desc.damage = 500.0f;
  hit.SetDesc(desc);
  guard->SendEvent(hit);
  GameSteps(600);
  for (const RagdollBody& b : RagdollRows[guard->GetID()].bodies) {
    const NxVec3 p = b.actor->getGlobalPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  }
  NxActor* crate = GameBodies[2].actor;
  ASSERT_NE(crate, nullptr);
  const NxVec3 before = crate->getGlobalPosition();
  const float centre[3] = {before.x * 100.0f - 150.0f, before.y * 100.0f + 20.0f, before.z * 100.0f};
  // The blast's random push points from a known sequence (the tests before
  // this one leave the generator anywhere).
  EngineSrand(1);
  addSphericalExplosion(centre, "Grenade");
  GameSteps(60);
  EXPECT_GT((crate->getGlobalPosition() - before).magnitude(), 0.1f);
  DestroyExplosionManager();
}

// The guard's items are drawn at their bones: the current item (the pistol
// once in battle) and the always-shown radio; once the guard is dead and
// has dropped the pistol, the radio (current and always shown).
TEST_F(DemoItemsTest, CurrentAndAlwaysShownItemsAreDrawnAtTheirBones) {
  Load();
  if (HasFatalFailure()) return;
  CEntity* guard = Named("guard");
  ASSERT_NE(guard, nullptr);
  GameSteps(5);
  auto* inventory = guard->Ability<CInventoryAb>(kInventorySlot);
  ASSERT_NE(inventory, nullptr);
  const InventoryItem* current = inventory->GetCurrentItem();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->name, "radio") << "in peace the lowest slot";
  inventory->SelectHighestSlotItem();
  const InventoryItem* pistol = inventory->GetCurrentItem();
  ASSERT_EQ(pistol->name, "pistol");
  ASSERT_NE(pistol->meshModel, -1) << "the item's model is loaded";
  const auto draws = [&] {
    BeginModelDrawFrame();
    inventory->Update();
    BeginModelDrawFrame();
    size_t n = 0;
    for (const ModelDrawRequest& r : ModelDrawList) n += r.model == pistol->meshModel ? 1 : 0;
    return n;
  };
  EXPECT_EQ(draws(), 2u) << "the current item and the always-shown radio";
  CDamageEvent hit;
  CDamageEvent::TDesc desc;
  desc.damage = 500.0f;
  hit.SetDesc(desc);
  guard->SendEvent(hit);
  GameSteps(5);  // the damage and die brains take the hit; the die behaviour drops the pistol
  EXPECT_EQ(draws(), 2u) << "the radio, now the current item as well as always shown";
  EXPECT_EQ(inventory->GetCurrentName(), "radio");
  EXPECT_EQ(inventory->Items().count("pistol"), 0u);
  ClearModelDrawRequests();
}

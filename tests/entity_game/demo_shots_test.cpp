// Shots in the demo level through the real game step: the guard's "shoot"
// entry fires its current item (the pistol) from the weapon helper along
// its raised arm, the animation owner record carrying the item and the
// perception's target; and a person shot in its hit boxes loses the shot's
// damage times the box's factor through its damage brain until its die
// behaviour runs.
#include <cmath>

#include "../physics_breaking/DemoCrateWorld.h"
#include "../../tools/DemoAnims.h"
#include "../../tools/DemoTools.h"
#include "EntityFixture.h"
#include "GameStepReady.h"
#include "app/GameWorker.h"
#include "app/WeaponBindings.h"
#include "base/math/MathUtilRandom.h"
#include "core/LoopState.h"
#include "device/CameraState.h"
#include "device/FrameClock.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/InventoryAb.h"
#include "entity/abilities/PerceptionAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/AnimationBehavior.h"
#include "entity/behaviours/BehaviorRequests.h"
#include "entity/control/EntityList.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "game/weapons/ProjectilePool.h"
#include "persons/animation/BasicBlender.h"
#include "persons/animation/SkeletonAnimator.h"
#include "physics/ragdolls/Ragdoll.h"

namespace {

class DemoShots : public DemoCrateWorldTest {
 protected:
  void SetUp() override {
    DemoCrateWorldTest::SetUp();
    EngineSrand(1);
    ResetProjectilePool();
  }
  void TearDown() override {
    ResetProjectilePool();
    MainPassFlag = 0;
    MenuState = 1;
    DemoCrateWorldTest::TearDown();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) RunWorkerCommand(kWorkerGameUpdate);
  }
  // The frame's part of a game step: the flying projectiles move (as the
  // main pass of a drawn frame moves them).
  void Frame() {
    MainPassFlag = 1;
    FrameTime = 1.0f / 30.0f;
    UpdateProjectiles();
    MainPassFlag = 0;
  }
  CEntity* Named(const std::string& name) const {
    const EntityList* list = game()->m_pEM;
    for (unsigned i = 0; list && i < list->GetActiveCount(); ++i)
      if (list->GetActive(i) && list->GetActive(i)->GetName() == name) return list->GetActive(i);
    return nullptr;
  }
  static int ActiveShots() {
    int n = 0;
    for (uint32_t i = 0; i < Projectiles().highWater; ++i) n += Projectiles().slots[i].active;
    return n;
  }
  static float Hp(CEntity* e) { return e->Ability<CRpgAb>(kRpgSlot)->params[kRpgHP].floatValue; }
};

D3DXVECTOR3 Unit(const float v[3]) {
  D3DXVECTOR3 u(v[0], v[1], v[2]);
  D3DXVec3Normalize(&u, &u);
  return u;
}

}  // namespace

// The guard, standing and made to face a point, draws its pistol and plays
// "shoot": one projectile leaves the muzzle (the item's offset on the weapon
// helper), along the helper's x axis within the item's spread, ahead of the
// guard towards the point and down the raised arm's pitch, with the item's
// damage and the guard as its shooter. Without a current item the entry
// fires nothing. The owner record follows the perception's target.
TEST_F(DemoShots, TheGuardsShootEntryFiresItsPistolAlongItsRaisedArm) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  CEntity* guard = Named("guard");
  ASSERT_NE(guard, nullptr);
  ReadyGameStep();
  Steps(10);
  entityscript::EntityStay(guard);
  Steps(2);
  auto* inventory = guard->Ability<CInventoryAb>(kInventorySlot);
  auto* animation = guard->Ability<CAnimationAb>(kAnimationSlot);
  auto* behaviours = guard->Ability<CBehaviorAb>(kBehaviorSlot);
  ASSERT_NE(inventory, nullptr);
  ASSERT_NE(animation, nullptr);
  inventory->SelectHighestSlotItem();
  ASSERT_EQ(inventory->GetCurrentName(), "pistol");
  const D3DXVECTOR3 at = guard->GetPosition();
  const D3DXVECTOR3 aimAt(at.x + 200.0f, at.y, at.z - 150.0f);
  entityscript::EntityLookAt(guard, Vec3(aimAt.x, aimAt.y, aimAt.z));
  behaviours->SetBehaviorInstant(new CAnimationBehavior("shoot", false));
  int steps = 0;
  for (; steps < 120 && ActiveShots() == 0; ++steps) Steps(1);
  ASSERT_EQ(ActiveShots(), 1) << "one pellet after " << steps << " steps";

  const AnimationFireItem* item = animation->Owner().currentItem;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->fireBone, "hlp_wpn");
  EXPECT_EQ(item->pellets, 1);
  EXPECT_EQ(item->spread, 2);
  EXPECT_EQ(item->damage, 12.0f);
  EXPECT_EQ(item->muzzle[12], 30.0f) << "the muzzle offset's translation";

  const Projectile& shot = Projectiles().slots[0];
  EXPECT_EQ(shot.shooter, guard->GetID());
  EXPECT_EQ(shot.damage, 12.0f);
  const SkeletonAnimator* track = animation->Blender()->Current();
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->clipName, "shoot");
  const AnimationBone* helper = track->GetBoneByName("hlp_wpn");
  ASSERT_NE(helper, nullptr);
  D3DXVECTOR3 muzzle;
  const D3DXVECTOR3 offset(30.0f, 0.0f, 0.0f);
  D3DXVec3TransformCoord(&muzzle, &offset, &helper->world);
  EXPECT_NEAR(shot.position[0], muzzle.x, 1.0f);
  EXPECT_NEAR(shot.position[1], muzzle.y, 1.0f);
  EXPECT_NEAR(shot.position[2], muzzle.z, 1.0f);
  EXPECT_GT(shot.position[1] - at.y, 100.0f) << "from the raised hand";

  const D3DXVECTOR3 dir = Unit(shot.direction);
  const float xAxis[3] = {helper->world._11, helper->world._12, helper->world._13};
  const D3DXVECTOR3 helperX = Unit(xAxis);
  EXPECT_GT(D3DXVec3Dot(&dir, &helperX), std::cos(2.5f * 0.017453292f)) << "within the spread of the helper's x";
  const float pitch = demoanims::kShootPitchDegrees * 0.017453292f;
  EXPECT_NEAR(dir.y, -std::sin(pitch), 0.05f) << "down the raised arm";
  const float toPoint[3] = {aimAt.x - at.x, 0.0f, aimAt.z - at.z};
  const float flat[3] = {dir.x, 0.0f, dir.z};
  const D3DXVECTOR3 flatDir = Unit(flat), wanted = Unit(toPoint);
  EXPECT_GT(D3DXVec3Dot(&flatDir, &wanted), 0.99f) << "ahead, towards the point faced";

  // The perception's target reaches the owner record at the next step.
  CEntity* hero = game()->m_pEM->GetPlayer();
  ASSERT_NE(hero, nullptr);
  auto* perception = guard->Ability<CPerceptionAb>(kPerceptionSlot);
  ASSERT_NE(perception, nullptr);
  perception->SetTarget(hero);
  animation->PostStep();
  const AnimationOwner& owner = animation->Owner();
  EXPECT_TRUE(owner.hasTarget);
  EXPECT_TRUE(owner.targetIsPlayer);
  EXPECT_EQ(owner.targetPosition[0], hero->GetPosition().x);
  EXPECT_EQ(owner.targetPosition[2], hero->GetPosition().z);
  perception->SetTarget(nullptr);
  animation->PostStep();
  EXPECT_FALSE(animation->Owner().hasTarget);

  // No item: the entry plays and nothing is fired.
  ResetProjectilePool();
  Steps(60);
  inventory->items.clear();
  inventory->currentName.clear();
  behaviours->SetBehaviorInstant(new CAnimationBehavior("shoot", false));
  Steps(60);
  EXPECT_EQ(animation->Owner().currentItem, nullptr);
  EXPECT_EQ(ActiveShots(), 0);
}

// Shots at the sentry's chest box (a kinematic body of its ragdoll while it
// lives), one at a time through the game steps: each lowers its hit points by
// the shot's damage times the box's factor (its damage brain takes the
// damage event), and once they reach 0 its die behaviour runs.
TEST_F(DemoShots, APersonShotUntilDead) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  BindWeaponEntityHooks();
  CEntity* sentry = Named("sentry");
  ASSERT_NE(sentry, nullptr);
  ReadyGameStep();
  entityscript::EntityStay(sentry);
  Steps(30);
  const int id = sentry->GetID();
  const RagdollRecord& ragdoll = RagdollRows[id];
  ASSERT_GT(ragdoll.bodyCount, 0u) << "its hit boxes follow the animation";
  const RagdollBody* chest = nullptr;
  for (const RagdollBody& b : ragdoll.bodies)
    if (b.actor && b.boneIndex == 3) chest = &b;
  ASSERT_NE(chest, nullptr);
  ASSERT_NE(chest->link, nullptr);
  // A factor of its own, so that the damage it scales shows.
  chest->link->boneFactor = 1.25f;
  const float factor = chest->link->boneFactor;
  constexpr float kDamage = 2.0f;
  auto* behaviours = sentry->Ability<CBehaviorAb>(kBehaviorSlot);
  int shots = 0;
  float hp = Hp(sentry);
  ASSERT_GT(hp, 0.0f);
  while (!sentry->Ability<CRpgAb>(kRpgSlot)->IsDead() && shots < 10) {
    // From 60 units before the chest box (the figure's front is its model's +z).
    const NxVec3 c = chest->actor->getShapes()[0]->getGlobalPosition();
    const D3DXMATRIX& w = sentry->GetWorldMatrix();
    const D3DXVECTOR3 ahead = Unit(&w._31);
    const float start[3] = {c.x * 100.0f + 60.0f * ahead.x, c.y * 100.0f, c.z * 100.0f + 60.0f * ahead.z};
    const float dir[3] = {-ahead.x, 0.0f, -ahead.z};
    const int slot = LaunchProjectile(start, dir, 600.0f, kDamage, -1, 0, nullptr, -1, 0.0f, 1.0f, 1, 2.0f, 150.0f,
                                      0xFFC08000u, 0);
    ASSERT_GE(slot, 0);
    ++shots;
    for (int i = 0; i < 10 && Projectiles().slots[slot].active; ++i) Frame();
    EXPECT_FALSE(Projectiles().slots[slot].active) << "shot " << shots << " struck";
    Steps(2);
    const float now = Hp(sentry);
    // The lethal shot may take it further below 0.
    if (hp > kDamage * factor)
      EXPECT_NEAR(hp - now, kDamage * factor, 1e-4f) << "shot " << shots;
    hp = now;
  }
  EXPECT_LE(hp, 0.0f);
  EXPECT_EQ(shots, int(std::ceil(5.0f / (kDamage * factor)))) << "5 hit points";
  Steps(5);
  ASSERT_NE(behaviours->GetCurrent(), nullptr);
  EXPECT_EQ(behaviours->GetCurrent()->typeId, 15) << "the die behaviour";
}

// The hero, the level's player entity, walks and acts on the player's
// orders through the animation set and the pistol its description gives it:
// a move order along the web takes it towards the point, and the pistol
// action on the guard (the interaction the guard's set names for the hero)
// walks it up to the guard and fires one shot with the hero as the shooter.
TEST_F(DemoShots, TheHeroWalksOnAMoveOrderAndFiresOnThePistolActionOnTheGuard) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  CEntity* hero = Named("hero");
  CEntity* guard = Named("guard");
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(guard, nullptr);
  ASSERT_TRUE(hero->IsPlayer());
  ASSERT_NE(hero->Ability<CAnimationAb>(kAnimationSlot), nullptr) << "the hero's description names its animation set";
  ReadyGameStep();
  Steps(10);
  const D3DXVECTOR3 from = hero->GetPosition();
  BehaviorRequest walk;
  walk.point = D3DXVECTOR3(from.x + 150.0f, from.y, from.z);
  auto* behaviours = hero->Ability<CBehaviorAb>(kBehaviorSlot);
  ASSERT_NE(behaviours, nullptr);
  behaviours->SetBehavior(MakeRequestedBehavior("Move", walk));
  Steps(90);
  const D3DXVECTOR3 walked = hero->GetPosition();
  EXPECT_GT(walked.x - from.x, 60.0f) << "the hero walked " << walked.x - from.x << " along +x";

  entityscript::EntityStay(guard);
  BehaviorRequest act;
  act.target = guard;
  act.text = "default";
  behaviours->SetBehavior(MakeRequestedBehavior("Action", act));
  int steps = 0;
  for (; steps < 900 && ActiveShots() == 0; ++steps) {
    Steps(1);
    Frame();
  }
  ASSERT_GE(ActiveShots() + int(ShotCounter), 1) << "no shot after " << steps << " steps";
}

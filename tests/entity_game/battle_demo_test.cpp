// A scripted fight in the loaded demo level, through the real game step and
// projectiles: the hero's shot starts the guard's battle, the guard's
// sightings call its comrade only while the comrade can hear them, both
// fire back at the hero, a save in the middle loads into the same battle,
// and the dead stop firing.
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "../physics_breaking/DemoCrateWorld.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/BattleBehavior.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "GameStepReady.h"
#include "LUA/Control/EntityList.h"
#include "LUA/Control/GameMgr.h"
#include "core/LoopState.h"
#include "core/MathUtilRandom.h"
#include "game/Projectiles.h"

namespace {

class BattleDemo : public DemoCrateWorldTest {
 protected:
  void SetUp() override {
    DemoCrateWorldTest::SetUp();
    EngineSrand(5);
  }
  void TearDown() override {
    ClearProjectilePool();
    GetEventQueue()->Clear();
    MenuState = 1;
    DemoCrateWorldTest::TearDown();
  }
  CEntity* Named(const std::string& name) const {
    const EntityList* list = game()->m_pEM;
    for (unsigned i = 0; list && i < list->GetActiveCount(); ++i)
      if (list->GetActive(i) && list->GetActive(i)->GetName() == name) return list->GetActive(i);
    return nullptr;
  }
  // The hero's shot at the entity's chest, as a click on it fires it.
  static void HeroShoots(CEntity* hero, const CEntity* at) {
    const D3DXVECTOR3 from = hero->GetPosition() + D3DXVECTOR3(0, 140, 0);
    D3DXVECTOR3 dir = at->GetPosition() + D3DXVECTOR3(0, 120, 0) - from;
    D3DXVec3Normalize(&dir, &dir);
    const float origin[3] = {from.x, from.y, from.z}, direction[3] = {dir.x, dir.y, dir.z};
    LaunchPersonShot(origin, direction, 25.0f, hero->GetID());
  }
  // The battle the entity runs, or null.
  static CBattleBehavior* BattleOf(CEntity* e) {
    return dynamic_cast<CBattleBehavior*>(e->Ability<CBehaviorAb>(kBehaviorSlot)->GetCurrent());
  }
  // The entity hears only `metres` far, whatever it holds.
  static void Hearing(CEntity* e, float metres) {
    auto* perception = e->Ability<CPerceptionAb>(kPerceptionSlot);
    perception->defaults.hear = metres;
    for (auto& entry : perception->viewTable) entry.second.hear = metres;
  }
  // One game step with its projectiles; the shots launched in it are
  // counted by shooter.
  void Step() {
    RunWorkerCommand(kWorkerGameUpdate);
    for (uint32_t k = 0; k < Projectiles.count; ++k) {
      const Projectile& p = Projectiles.slots[k];
      if (p.active && !flying.count(k)) {
        ++launched[p.shooter];
        // How straight a shot of the hero's foes flies at the hero's chest.
        if (hero && p.shooter != hero->GetID()) {
          D3DXVECTOR3 to = hero->GetPosition() + D3DXVECTOR3(0, 120, 0) - D3DXVECTOR3(p.position);
          D3DXVECTOR3 dir(p.direction);
          D3DXVec3Normalize(&to, &to);
          D3DXVec3Normalize(&dir, &dir);
          const float aim = D3DXVec3Dot(&to, &dir);
          if (!worstAim.count(p.shooter) || aim < worstAim[p.shooter]) worstAim[p.shooter] = aim;
        }
      }
      if (p.active) flying.insert(k);
    }
    StepProjectiles(1.0f / 60.0f);
    for (uint32_t k = 0; k < kProjectileSlots; ++k)
      if (!Projectiles.slots[k].active) flying.erase(k);
  }
  CEntity* hero = nullptr;
  std::set<uint32_t> flying;
  std::map<int, int> launched;
  std::map<int, float> worstAim;
};

TEST_F(BattleDemo, ThreeThousandStepsOfAScriptedFight) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  CEntity* guard = Named("guard");
  CEntity* soldier = Named("soldier");
  EntityList* list = game()->m_pEM;
  ASSERT_NE(guard, nullptr);
  ASSERT_NE(soldier, nullptr);
  // The fight is the persons': the demo's machines (the launcher and the
  // hover-bot floating about the second room, in the shots' way) are off.
  for (const char* machine : {"launcher", "hoverbot"})
    if (CEntity* e = Named(machine)) e->Disable();
  hero = list->GetPlayer();
  ASSERT_NE(hero, nullptr);
  ClearProjectilePool();
  ReadyGameStep();
  // The hero outlives the whole fight; its hits are counted by its health.
  auto* heroRpg = hero->Ability<CRpgAb>(kRpgSlot);
  heroRpg->SetParamFloat(kRpgHP, 1.0e6f);
  // The guard tells of its sightings within 1 m of the hero; at first the
  // soldier hears nothing of them.
  guard->Ability<CRpgAb>(kRpgSlot)->SetParamFloat(75, 1.0f);
  Hearing(soldier, 0.01f);
  Step();
  EXPECT_EQ(BattleOf(guard), nullptr) << "no fight at the level's start";
  HeroShoots(hero, guard);
  int guardBattleAt = -1, soldierBattleAt = -1, guardDiedAt = -1;
  int guardShotsBeforeSave = 0;
  for (int step = 1; step < 3000; ++step) {
    Step();
    if (guardBattleAt < 0 && BattleOf(guard)) {
      guardBattleAt = step;
      EXPECT_EQ(BattleOf(guard)->GetEnemy(), hero) << "the guard fights the one who shot";
    }
    if (soldierBattleAt < 0 && BattleOf(soldier)) soldierBattleAt = step;
    if (step == 1000) {
      EXPECT_LT(soldierBattleAt, 0) << "out of hearing the comrade stays where it is";
      Hearing(soldier, 20.0f);
    }
    if (step == 1500) {
      // Saved in the middle of the battle and loaded again.
      CBattleBehavior* battle = BattleOf(guard);
      ASSERT_NE(battle, nullptr) << "the guard still fights";
      const int state = battle->state;
      guardShotsBeforeSave = launched[guard->GetID()];
      std::ostringstream out;
      ASSERT_TRUE(list->Save(out));
      std::istringstream in(out.str());
      ASSERT_TRUE(list->Load(in, "l01/battle.emsav"));
      guard = Named("guard");
      soldier = Named("soldier");
      hero = list->GetPlayer();
      ASSERT_NE(guard, nullptr);
      ASSERT_NE(BattleOf(guard), nullptr) << "loaded into the battle";
      EXPECT_EQ(BattleOf(guard)->state, state);
      EXPECT_EQ(BattleOf(guard)->GetEnemy(), hero);
    }
    if (step == 2200) {
      // The hero's shots until the guard falls.
      for (int shot = 0; shot < 20 && !guard->Ability<CRpgAb>(kRpgSlot)->IsDead(); ++shot) {
        HeroShoots(hero, guard);
        for (int i = 0; i < 10; ++i) Step();
      }
    }
    if (guardDiedAt < 0 && guard->Ability<CRpgAb>(kRpgSlot)->IsDead()) {
      guardDiedAt = step;
      launched[guard->GetID()] = 0;
    }
  }
  ASSERT_GE(guardBattleAt, 0) << "the hero's shot starts the guard's battle";
  EXPECT_LT(guardBattleAt, 30);
  EXPECT_GT(guardShotsBeforeSave, 0) << "the guard fires back";
  ASSERT_GE(soldierBattleAt, 1000) << "the comrade joins once it hears the sightings";
  EXPECT_GT(launched[soldier->GetID()], 0) << "and fires";
  for (const CEntity* e : {guard, soldier})
    EXPECT_GT(worstAim[e->GetID()], std::cos(10.0f * D3DX_PI / 180.0f)) << e->GetName() << " fires at the hero";
  ASSERT_GE(guardDiedAt, 0) << "the guard dies";
  EXPECT_EQ(launched[guard->GetID()], 0) << "the dead do not fire";
  EXPECT_LT(hero->Ability<CRpgAb>(kRpgSlot)->Param(kRpgHP).floatValue, 1.0e6f) << "their shots hurt the hero";
}

// The hero's person has hit boxes: a shot of the guard's battle that meets
// the hero lowers its health (a standing hero of 100 hit points).
TEST_F(BattleDemo, TheGuardsShotsHurtTheHero) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  CEntity* guard = Named("guard");
  ASSERT_NE(guard, nullptr);
  hero = game()->m_pEM->GetPlayer();
  ASSERT_NE(hero, nullptr);
  ClearProjectilePool();
  ReadyGameStep();
  const CRpgAb* heroRpg = hero->Ability<CRpgAb>(kRpgSlot);
  const float full = heroRpg->Param(kRpgHP).floatValue;
  ASSERT_GT(full, 0.0f);
  Step();
  HeroShoots(hero, guard);
  int hurtAt = -1;
  for (int step = 1; step < 1500 && hurtAt < 0; ++step) {
    Step();
    if (heroRpg->Param(kRpgHP).floatValue < full) hurtAt = step;
  }
  EXPECT_GT(launched[guard->GetID()], 0) << "the guard fires at the hero";
  ASSERT_GE(hurtAt, 0) << "a shot of the guard hurts the hero";
  EXPECT_FALSE(heroRpg->IsDead()) << "one shot does not kill";
}

}  // namespace

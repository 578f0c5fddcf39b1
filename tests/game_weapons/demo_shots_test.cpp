// Shots in the loaded demo level through the real hooks: a person shot
// until dead (the damage reaches its brain through the event queue), and the
// crate shot to pieces, destroyed exactly once.
#include <cmath>

#include "../physics_breaking/DemoCrateWorld.h"
#include "Entity/Ability/BrainAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Brain/Brain.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "Entity/EntityScriptApi.h"
#include "GameStepReady.h"
#include "core/LoopState.h"
#include "LUA/Control/EntityList.h"
#include "LUA/Control/GameMgr.h"
#include "PhysX/Physics.h"
#include "PhysX/Ragdoll.h"
#include "core/MathUtilRandom.h"
#include "game/Projectiles.h"
#include "persons/PersonTable.h"
#include "render/Beams.h"
#include "render/Decals.h"
#include "render/FrameClock.h"
#include "world/NakModel.h"

namespace {

int g_explosions = 0;

class DemoShots : public DemoCrateWorldTest {
 protected:
  void SetUp() override {
    DemoCrateWorldTest::SetUp();
    EngineSrand(5);
    g_explosions = 0;
  }
  void TearDown() override {
    ClearProjectilePool();
    GetEventQueue()->Clear();
    DemoCrateWorldTest::TearDown();
  }
  // A shot from `from` at `to` (no shooter), stepped until it ends; whether
  // it ended within two seconds.
  static bool ShootAt(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float damage) {
    const D3DXVECTOR3 dir = to - from;
    const float start[3] = {from.x, from.y, from.z}, d[3] = {dir.x, dir.y, dir.z};
    const int slot =
        LaunchProjectile(start, d, 300.0f, damage, -1, 0, nullptr, -1, 0.0f, 1.0f, 1, 2.0f, 150.0f, 0xFFC08000u, 0);
    if (slot < 0) return false;
    for (int i = 0; i < 120 && Projectiles.slots[slot].active; ++i) StepProjectiles(1.0f / 60.0f);
    return !Projectiles.slots[slot].active;
  }
  // As the demo's level script has the guard shoot: it takes up its weapon,
  // turns to `target` and plays its shot, run by the game steps until a shot
  // flies. The shot's slot, or -1.
  static int GuardShootsAt(CEntity* guard, const D3DXVECTOR3& target) {
    ReadyGameStep();
    entityscript::SetBattleState(guard, true);
    entityscript::EntityLookAt(guard, Vec3(target.x, target.y, target.z));
    entityscript::EntityAnimation(guard, "shoot");
    int slot = -1;
    for (int i = 0; i < 60 && slot < 0; ++i) {
      RunWorkerCommand(kWorkerGameUpdate);
      for (uint32_t k = 0; k < Projectiles.count; ++k)
        if (Projectiles.slots[k].active) slot = int(k);
    }
    MenuState = 1;
    return slot;
  }
};

TEST_F(DemoShots, APersonShotUntilDead) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  EntityList* list = game()->m_pEM;
  ASSERT_NE(list, nullptr);
  int person = -1;
  for (int p = 0; p < kRagdollRowCount && person < 0; ++p) {
    CEntity* e = list->GetByID(p);
    if (!e || e == list->GetPlayer() || !e->Ability<CRpgAb>(kRpgSlot)) continue;
    if (RagdollRows[p].bodies.empty()) BuildPersonRagdoll(p, true);
    if (!RagdollRows[p].bodies.empty()) person = p;
  }
  ASSERT_GE(person, 0) << "no demo person with hit boxes";
  // One physics step: the scene's queries see the bodies where they stand.
  game()->StepPhysics(1.0f / 60.0f);
  world->update(1.0f / 60.0f);
  CEntity* entity = list->GetByID(person);
  CRpgAb* rpg = entity->Ability<CRpgAb>(kRpgSlot);
  auto* brains = entity->Ability<CBrainAb>(kBrainSlot);
  ASSERT_NE(brains, nullptr);
  // A body of the person, shot at from a metre away.
  NxActor* target = nullptr;
  for (const RagdollBody& body : RagdollRows[person].bodies)
    if (body.used && body.actor && body.link && body.link->boneFactor > 0.0f) {
      target = body.actor;
      break;
    }
  ASSERT_NE(target, nullptr);
  // Its shape sits off the actor's origin: aim at the middle of the shape.
  NxBounds3 box;
  target->getShapes()[0]->getWorldBounds(box);
  const NxVec3 g = (box.min + box.max) * 50.0f;
  const D3DXVECTOR3 at(g.x, g.y, g.z), from(g.x - 100.0f, g.y, g.z);
  float health = rpg->Param(kRpgHP).floatValue;
  ASSERT_GT(health, 0.0f);
  int shots = 0;
  while (!rpg->IsDead() && shots < 40) {
    ++shots;
    ASSERT_TRUE(ShootAt(from, at, 30.0f)) << "shot " << shots << " flew on";
    GetEventQueue()->Dispatch(list);
    for (CBrain* b : brains->Brains()) b->Update();
    const float now = rpg->Param(kRpgHP).floatValue;
    EXPECT_LT(now, health) << "shot " << shots << " did no harm";
    health = now;
  }
  EXPECT_TRUE(rpg->IsDead()) << "still alive after " << shots << " shots";
  EXPECT_GT(shots, 1) << "one shot of 30 should not kill a person of 100 hit points";

  // A dead body is pushed, not damaged again: no damage event is posted.
  GetEventQueue()->Clear();
  if (RagdollRows[person].bodies.empty()) return;
  ShootAt(from, at, 30.0f);
  int damageEvents = 0;
  GetEventQueue()->ForEach([&](const CEvent& e) { damageEvents += e.type == kEventDamage; });
  EXPECT_EQ(damageEvents, 0);
}

TEST_F(DemoShots, TheCrateIsDestroyedExactlyOnce) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  ASSERT_NE(world->FindBodyOfRow(0), nullptr);
  NxActor* actor = GameBodies[0].actor;
  ASSERT_NE(actor, nullptr);
  NakModel& crate = NakModels.rows[0];
  crate.hitPoints = 50.0f;
  crate.destroySound = 1;
  crate.destroyed = 0;
  const NakModelHooks saved = GetNakModelHooks();
  NakModelHooks counting = saved;
  counting.playImpactSoundSet = [](int kind, const float*) { g_explosions += kind == 0; };
  SetNakModelHooks(counting);
  NxBounds3 box;
  actor->getShapes()[0]->getWorldBounds(box);
  const NxVec3 c = (box.min + box.max) * 50.0f;
  const D3DXVECTOR3 at(c.x, c.y, c.z), from(c.x, c.y + 150.0f, c.z + 150.0f);
  const float damages[] = {30.0f, 30.0f, 30.0f, 30.0f};
  const float expected[] = {20.0f, -10.0f, -40.0f, -70.0f};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(ShootAt(from, at, damages[i])) << "shot " << i;
    EXPECT_FLOAT_EQ(crate.hitPoints, expected[i]) << "shot " << i;
    EXPECT_EQ(crate.destroyed, i >= 1 ? 1 : 0) << "shot " << i;
  }
  SetNakModelHooks(saved);
  EXPECT_EQ(g_explosions, 1) << "one explosion sound, at the lethal shot";
  const NakModelBreakState* pending = GetNakModelBreak(0);
  ASSERT_NE(pending, nullptr);
  EXPECT_NE(pending->code, 0) << "the crate breaks at the physics' next update";
}

TEST_F(DemoShots, TheGuardShootsWhereTheScriptTurnsIt) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  CEntity* guard = entityscript::GetEntityByID(0);
  ASSERT_NE(guard, nullptr);
  NxBounds3 box;
  GameBodies[0].actor->getShapes()[0]->getWorldBounds(box);
  const NxVec3 c = (box.min + box.max) * 50.0f;
  const float before = NakModels.rows[0].hitPoints;
  ClearProjectilePool();
  // As the demo's level script does: the guard shoots at the crate.
  const int slot = GuardShootsAt(guard, D3DXVECTOR3(c.x, c.y, c.z));
  ASSERT_GE(slot, 0) << "no shot flew";
  const Projectile& shot = Projectiles.slots[slot];
  EXPECT_EQ(shot.shooter, guard->GetID());
  EXPECT_FLOAT_EQ(shot.personImpulse, 1000.0f) << "the person weapon's impulses";
  // Aimed at the crate (within the pistol's spread of a few degrees).
  D3DXVECTOR3 toCrate(c.x - shot.position[0], c.y - shot.position[1], c.z - shot.position[2]);
  D3DXVec3Normalize(&toCrate, &toCrate);
  const D3DXVECTOR3 dir(shot.direction[0], shot.direction[1], shot.direction[2]);
  EXPECT_GT(D3DXVec3Dot(&dir, &toCrate), std::cos(6.0f * D3DX_PI / 180.0f));
  for (int i = 0; i < 240 && Projectiles.count; ++i) StepProjectiles(1.0f / 60.0f);
  EXPECT_LT(NakModels.rows[0].hitPoints, before) << "the shot hits the crate";
}

// The demo's level script turns the guard to a floor point beside it and
// plays its shot: the shot writes a beam from the muzzle that ends where the
// shot strikes (the wall between the rooms, just above the floor: the
// pistol's spread carries it past the floor point) and lasts a frame, and
// where it strikes it leaves a bullet hole lying on the struck surface.
TEST_F(DemoShots, TheGuardsFloorShotLeavesABeamAndAMarkWhereItStrikes) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  CEntity* guard = entityscript::GetEntityByID(0);
  ASSERT_NE(guard, nullptr);
  ClearProjectilePool();
  ClearBeamTable();
  ClearDecals();
  AveragedFrameFactor = 1.0f;
  // The level script's floor point.
  const int slot = GuardShootsAt(guard, D3DXVECTOR3(-20.0f, floorY, 300.0f));
  ASSERT_GE(slot, 0) << "no shot flew";
  const D3DXVECTOR3 muzzle(Projectiles.slots[slot].position[0], Projectiles.slots[slot].position[1],
                           Projectiles.slots[slot].position[2]);

  // The beam: from the muzzle, in the streak's colour, cut where something
  // stops it (the demo's light bolt writes no beam before the next update).
  int beams = 0;
  Beam beam;
  for (const Beam& b : BeamTable.slots)
    if (b.life > 0.0f) ++beams, beam = b;
  ASSERT_EQ(beams, 1);
  const D3DXVECTOR3 fromMuzzle = beam.start - muzzle;
  EXPECT_LT(D3DXVec3Length(&fromMuzzle), 1.0f);
  const D3DXVECTOR3 span = beam.end - beam.start;
  EXPECT_LT(D3DXVec3Length(&span), 1000.0f) << "the beam is cut in the room";
  EXPECT_EQ(beam.value, 0xC08000);
  EXPECT_FLOAT_EQ(beam.widths[1], 30.0f);
  EXPECT_EQ(beam.tag, 0);
  // Drawn in the frame whose game step wrote it, gone at the next update.
  UpdateLightBolts();
  for (const Beam& b : BeamTable.slots) {
    const D3DXVECTOR3 from = b.start - muzzle;
    EXPECT_FALSE(b.life > 0.0f && D3DXVec3Length(&from) < 1.0f) << "the shot's beam is still live";
  }

  // The shot strikes where the beam ended: a mark lies there, on the surface.
  for (int i = 0; i < 240 && Projectiles.slots[slot].active; ++i) StepProjectiles(1.0f / 60.0f);
  ASSERT_FALSE(Projectiles.slots[slot].active) << "the shot flew on";
  const D3DXVECTOR3 struck(Projectiles.slots[slot].position[0], Projectiles.slots[slot].position[1],
                           Projectiles.slots[slot].position[2]);
  const D3DXVECTOR3 beamToStrike = struck - beam.end;
  EXPECT_LT(D3DXVec3Length(&beamToStrike), 2.0f);
  std::lock_guard<std::mutex> lock(DecalListLock);
  const Decal* mark = nullptr;
  for (uint32_t i = 0; i < DecalList.count; ++i)
    if (DecalList.slots[i].inUse) mark = &DecalList.slots[i];
  ASSERT_NE(mark, nullptr) << "no decal where the shot struck";
  const D3DXVECTOR3 markToStrike = mark->centre - struck;
  EXPECT_LT(D3DXVec3Length(&markToStrike), 1.0f);
  ASSERT_GE(mark->vertexCount, 4u);
  // Every vertex lies a quarter unit off the struck surface, within the
  // mark's square.
  const uint32_t packed = mark->vertices[0].normal;
  D3DXVECTOR3 n(((packed >> 16) & 255) / 127.5f - 1.0f, ((packed >> 8) & 255) / 127.5f - 1.0f,
                (packed & 255) / 127.5f - 1.0f);
  D3DXVec3Normalize(&n, &n);
  for (uint32_t v = 0; v < mark->vertexCount; ++v) {
    const DecalVertex& dv = mark->vertices[v];
    const D3DXVECTOR3 off = D3DXVECTOR3(dv.position) - mark->centre;
    EXPECT_NEAR(D3DXVec3Dot(&off, &n), 0.25f, 0.1f) << "vertex " << v << " off the surface";
    EXPECT_LE(D3DXVec3Length(&off), mark->size * 1.5f) << "vertex " << v;
  }
}

// The shot counter counts the player's shots, whatever state the shooter's
// behaviours are in; shots of other persons, dead or alive, and shots
// without a shooter leave it.
TEST_F(DemoShots, TheShotCounterCountsThePlayersShots) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  EntityList* list = game()->m_pEM;
  ASSERT_NE(list, nullptr);
  CEntity* player = list->GetPlayer();
  ASSERT_NE(player, nullptr);
  const int hero = int(player->GetID());
  ASSERT_NE(hero, 0) << "the guard is not the player";
  // The guard dead, its die behaviour running.
  ASSERT_EQ(entityscript::PersonKill(0), 1);
  ReadyGameStep();
  for (int i = 0; i < 3; ++i) {
    GetEventQueue()->Dispatch(list);
    RunWorkerCommand(kWorkerGameUpdate);
  }
  MenuState = 1;
  ASSERT_EQ(entityscript::IsPersonDead(0), 1);
  const struct {
    int shooter;
    uint32_t counted;
  } cases[] = {{hero, 1}, {0, 0}, {-1, 0}, {hero, 1}, {4, 0}};
  const float from[3] = {0, 100, 0}, dir[3] = {0, 1, 0};
  for (const auto& c : cases) {
    ClearProjectilePool();
    const uint32_t before = ShotCounter;
    ASSERT_GE(LaunchProjectile(from, dir, 300.0f, 1.0f, c.shooter, 0, nullptr, -1, 0.0f, 1.0f, 0, 2.0f, 150.0f,
                               0xFFC08000u, 0),
              0);
    EXPECT_EQ(ShotCounter - before, c.counted) << "shooter " << c.shooter;
  }
  ClearProjectilePool();
}

// The demo level script's late event: the guard stands 140 units beside the
// waiting crate (level object 12), turns to it and fires until the crate's
// hit points are used up; it is destroyed once and breaks.
TEST_F(DemoShots, TheGuardShootsTheWaitingCrateToPieces) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  constexpr int kCrate = demolevel::kShotCrateRow;
  ASSERT_GT(NakModels.rows.size(), size_t(kCrate));
  NakModel& crate = NakModels.rows[kCrate];
  ASSERT_FLOAT_EQ(crate.hitPoints, float(demolevel::kShotCrateHitPoints));
  CEntity* guard = entityscript::GetEntityByID(0);
  ASSERT_NE(guard, nullptr);
  const float* at = demolevel::kShotCratePlace;
  ClearProjectilePool();
  ReadyGameStep();
  entityscript::SetEntityPosition(guard, Vec3(at[0] + 140.0f, 0.0f, at[2] + 60.0f));
  entityscript::SetBattleState(guard, true);
  entityscript::EntityLookAt(guard, Vec3(at[0], 40.0f, at[2]));
  entityscript::EntityAnimation(guard, "shoot");
  int steps = 0;
  for (; steps < 1200 && !crate.destroyed; ++steps) {
    RunWorkerCommand(kWorkerGameUpdate);
    StepProjectiles(1.0f / 60.0f);
  }
  MenuState = 1;
  EXPECT_EQ(crate.destroyed, 1) << "hit points left " << crate.hitPoints << " after " << steps << " steps";
  EXPECT_LE(crate.hitPoints, 0.0f);
  const NakModelBreakState* pending = GetNakModelBreak(kCrate);
  ASSERT_NE(pending, nullptr);
  EXPECT_NE(pending->code, 0) << "the crate breaks";
}

// The guard in the loaded demo level with the hero held as its perception's
// target each step (from where it stands the guard does not see him by
// itself), for the aimed shots below.
class DemoAimedShots : public DemoShots {
 protected:
  void SetUp() override {
    DemoShots::SetUp();
    LoadDemoLevel();
    if (HasFatalFailure()) return;
    guard = entityscript::GetEntityByID(0);
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(game()->m_pEM, nullptr);
    hero = game()->m_pEM->GetPlayer();
    ASSERT_NE(hero, nullptr);
    perception = guard->Ability<CPerceptionAb>(kPerceptionSlot);
    ASSERT_NE(perception, nullptr);
    ClearProjectilePool();
    ReadyGameStep();
    entityscript::SetBattleState(guard, true);
    floorPoint = D3DXVECTOR3(-20.0f, floorY, 300.0f);
  }
  void TearDown() override {
    MenuState = 1;
    DemoShots::TearDown();
  }
  // Runs the game steps until a new shot flies (the pool emptied first):
  // its direction, or none after a second.
  bool NextShot(D3DXVECTOR3& from, D3DXVECTOR3& dir) {
    ClearProjectilePool();
    for (int i = 0; i < 60; ++i) {
      perception->SetTarget(hero);
      RunWorkerCommand(kWorkerGameUpdate);
      for (uint32_t k = 0; k < Projectiles.count; ++k)
        if (Projectiles.slots[k].active) {
          const Projectile& shot = Projectiles.slots[k];
          from = D3DXVECTOR3(shot.position[0], shot.position[1], shot.position[2]);
          dir = D3DXVECTOR3(shot.direction[0], shot.direction[1], shot.direction[2]);
          return true;
        }
    }
    return false;
  }
  // The cosine of the angle between the shot and the way to the point.
  static float Toward(const D3DXVECTOR3& from, const D3DXVECTOR3& dir, const D3DXVECTOR3& point) {
    D3DXVECTOR3 to = point - from;
    D3DXVec3Normalize(&to, &to);
    return D3DXVec3Dot(&dir, &to);
  }

  D3DXVECTOR3 floorPoint{0, 0, 0};
  CEntity* guard = nullptr;
  CEntity* hero = nullptr;
  CPerceptionAb* perception = nullptr;
};

// A point the level script turns the guard to keeps its shot there while
// the guard's perception has the hero as its target: the script's floor
// shots go to the floor, not at the hero.
TEST_F(DemoAimedShots, AScriptedAimHoldsWhileTheGuardSeesTheHero) {
  entityscript::EntityLookAt(guard, Vec3(floorPoint.x, floorPoint.y, floorPoint.z));
  entityscript::EntityAnimation(guard, "shoot");
  D3DXVECTOR3 from, dir;
  ASSERT_TRUE(NextShot(from, dir)) << "no shot flew";
  EXPECT_GT(Toward(from, dir, floorPoint), Toward(from, dir, hero->GetPosition())) << "the shot went at the hero";
  EXPECT_GT(Toward(from, dir, floorPoint), 0.9f);
  // The shot's animation loops: its next shot still goes to the floor.
  ASSERT_TRUE(NextShot(from, dir)) << "the looping shot fired once only";
  EXPECT_GT(Toward(from, dir, floorPoint), 0.9f) << "the aim was lost within its animation";
}

// The scripted aim lasts as long as the shot's animation: once another
// animation has started (the script's next request, even the same shot
// again without a new aim), the guard's shots go at its perceived target.
TEST_F(DemoAimedShots, AScriptedAimEndsWithItsAnimation) {
  const struct {
    const char* between;  // an animation played between the shots, or none
  } cases[] = {{nullptr}, {"idle"}};
  for (const auto& c : cases) {
    const char* what = c.between ? c.between : "the shot again";
    entityscript::EntityLookAt(guard, Vec3(floorPoint.x, floorPoint.y, floorPoint.z));
    entityscript::EntityAnimation(guard, "shoot");
    D3DXVECTOR3 from, dir;
    ASSERT_TRUE(NextShot(from, dir)) << what << ": no scripted shot flew";
    ASSERT_GT(Toward(from, dir, floorPoint), 0.9f) << what;
    if (c.between) {
      entityscript::EntityAnimation(guard, c.between);
      for (int i = 0; i < 10; ++i) RunWorkerCommand(kWorkerGameUpdate);
    }
    entityscript::EntityAnimation(guard, "shoot");
    ASSERT_TRUE(NextShot(from, dir)) << what << ": no later shot flew";
    const D3DXVECTOR3 chest = hero->GetPosition() + D3DXVECTOR3(0, 120, 0);
    EXPECT_GT(Toward(from, dir, chest), 0.99f) << what << ": the later shot kept the scripted floor point";
  }
}

}  // namespace

// The demo level's AI through the real game step: the navigation points
// become the guard's patrol route when the level loads, and a death request
// drops the wanderer as a ragdoll that comes to rest on the floor.
#include "GameStepReady.h"
#include "../physics_breaking/DemoCrateWorld.h"
#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/AnimationBehavior.h"
#include "Entity/Behavior/CoverBehavior.h"
#include "Entity/Behavior/DieBehavior.h"
#include "Entity/Behavior/PatrolBehavior.h"
#include "Entity/Ability/BrainAb.h"
#include "Entity/Brain/AIObjectRegistry.h"
#include "Entity/Brain/DamageBrain.h"
#include "Entity/Brain/SpeakerBrain.h"
#include "Entity/Brain/SpineBrain.h"
#include "Entity/EntityScriptApi.h"
#include "Entity/Misc/AudioHelper/AudioHelper.h"
#include "Entity/Misc/HeroOrderWorld.h"
#include "Entity/Misc/PatrolRoute.h"
#include "EntityFixture.h"
#include "LUA/Control/EntityList.h"
#include "../../tools/DemoParticles.h"
#include "../../tools/DemoPhysics.h"
#include "PhysX/Explosions.h"
#include "PhysX/Ragdoll.h"
#include "core/ConsoleVars.h"
#include "core/MathUtilRandom.h"
#include "core/GameWorker.h"
#include "core/LoopState.h"
#include "persons/AnimationMapping.h"
#include "persons/BasicBlender.h"
#include "persons/PersonModelInstance.h"
#include "game/PlayerController.h"
#include "game/Projectiles.h"
#include "PhysX/Raycasts.h"
#include "game/WeaponEffectEmitters.h"
#include "render/EmitterInstances.h"
#include "render/FrameClock.h"
#include "render/Video.h"
#include "Entity/EntitySaveArchive.h"
#include "core/StepTime.h"
#include "TestFiles.h"

namespace {

class DemoAi : public DemoCrateWorldTest {
 protected:
  void SetUp() override {
    DemoCrateWorldTest::SetUp();
    // The same draws whatever ran before.
    EngineSrand(1);
  }
  void TearDown() override {
    MenuState = 1;
    DemoCrateWorldTest::TearDown();
  }
  void Play() { ReadyGameStep(); }
  // The demo level loaded and played ten steps: its sentry (null, with a
  // fatal failure, when that fails).
  CEntity* SentryAfterTenSteps() {
    LoadDemoLevel();
    if (HasFatalFailure()) return nullptr;
    CEntity* sentry = Named("sentry");
    [sentry] { ASSERT_NE(sentry, nullptr); }();
    if (!sentry) return nullptr;
    Play();
    Steps(10);
    return sentry;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) RunWorkerCommand(kWorkerGameUpdate);
  }
  // Every body of the person's ragdoll rests on the floor: none below it,
  // the pelvis down at the floor (the head may lie propped up), none
  // moving.
  void ExpectLyingOnTheFloor(int person) {
    const RagdollRecord& row = RagdollRows[person];
    ASSERT_GT(row.bodyCount, 0u);
    for (const RagdollBody& b : row.bodies) {
      if (!b.actor) continue;
      const float y = b.actor->getShapes()[0]->getGlobalPosition().y * 100.0f;
      EXPECT_GT(y, floorY) << "bone " << b.boneIndex;
      EXPECT_LT(y, floorY + (b.boneIndex == 0 ? 55.0f : 125.0f)) << "bone " << b.boneIndex;
      EXPECT_LT(b.actor->getLinearVelocity().magnitude(), 0.05f) << "bone " << b.boneIndex;
    }
  }
  // The demo level with the demo's explosion types, and its two persons.
  void LoadWithExplosions(CEntity*& sentry, CEntity*& guard) {
    LoadDemoLevel();
    if (HasFatalFailure()) return;
    for (const auto& file : demophysics::Files())
      if (file.first.find("Explosions") != std::string::npos) SetExplosionManagerFromText(file.second);
    sentry = Named("sentry");
    guard = Named("guard");
    ASSERT_NE(sentry, nullptr);
    ASSERT_NE(guard, nullptr);
  }
  // The demo level with the demo's explosion types running ten steps: its
  // two persons and the hero.
  void PlayWithExplosions(CEntity*& sentry, CEntity*& guard, CEntity*& hero) {
    LoadWithExplosions(sentry, guard);
    if (HasFatalFailure()) return;
    Play();
    Steps(10);
    hero = game()->m_pEM->GetPlayer();
    ASSERT_NE(hero, nullptr);
  }
  // The demo level running ten steps, and its wanderer.
  CEntity* RunningSentry() {
    LoadDemoLevel();
    if (HasFatalFailure()) return nullptr;
    CEntity* sentry = Named("sentry");
    if (!sentry) return nullptr;
    Play();
    Steps(10);
    return sentry;
  }
  CEntity* Named(const std::string& name) const {
    const EntityList* list = game()->m_pEM;
    for (unsigned i = 0; list && i < list->GetActiveCount(); ++i)
      if (list->GetActive(i) && list->GetActive(i)->GetName() == name) return list->GetActive(i);
    return nullptr;
  }
};

}  // namespace

TEST_F(DemoAi, TheNavigationPointsBecomeTheGuardsRouteInTheirChainOrder) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  AIObjectRegistry* registry = GetAIObjectRegistry();
  ASSERT_NE(registry, nullptr) << "the level's markers are registered when it loads";
  std::vector<SpecAIObject*> markers;
  ASSERT_TRUE(registry->GetAllOfType(AIObjectType::Navigation, markers));
  ASSERT_EQ(markers.size(), 3u);
  const PatrolRoute* route = FindPatrolRoute(demomodels::kGuardRouteName);
  ASSERT_NE(route, nullptr);
  ASSERT_EQ(route->markers.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const AIObjNavigation* m = route->markers[size_t(k)];
    EXPECT_FLOAT_EQ(m->position.x, demomodels::kGuardRoute[k][0]) << k;
    EXPECT_FLOAT_EQ(m->position.z, demomodels::kGuardRoute[k][2]) << k;
    EXPECT_EQ(PatrolRoute::GetLinkedMarker(m, true), k < 2 ? route->markers[size_t(k) + 1] : nullptr) << k;
    EXPECT_EQ(PatrolRoute::GetLinkedMarker(m, false), k > 0 ? route->markers[size_t(k) - 1] : nullptr) << k;
  }
  // The cover points are the two hidden cover objects (crates and doors are
  // no markers), named after their model and turned by their placement.
  std::vector<SpecAIObject*> covers;
  ASSERT_TRUE(registry->GetAllOfType(AIObjectType::CoverPoint, covers));
  ASSERT_EQ(covers.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const auto* c = dynamic_cast<const AIObjCoverPoint*>(covers[size_t(k)]);
    ASSERT_NE(c, nullptr) << k;
    EXPECT_EQ(c->name, "crate_cover") << k;
    EXPECT_FLOAT_EQ(c->position.z, demomodels::kCoverPoints[k][2]) << k;
    EXPECT_NEAR(c->GetRotation().y, demomodels::kCoverPoints[k][3] * 3.14159265f / 180.0f, 1e-5f) << k;
  }
}

// The guard in the second room with its pistol, the hero in the doorway: the
// battle's cover search offers the nearer cover point, whose hide attack
// faces the doorway; with the hero behind the guard neither cover serves.
TEST_F(DemoAi, TheSecondRoomsCoverPointsServeAgainstTheDoorway) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  CEntity* guard = Named("guard");
  CEntity* hero = game()->m_pEM->GetPlayer();
  ASSERT_TRUE(guard && hero);
  guard->Ability<CRpgAb>(kRpgSlot)->SetWeaponOverride("pistol");
  guard->SetPosition(D3DXVECTOR3(350, 0, 250));
  hero->SetPosition(D3DXVECTOR3(0, 0, 250));
  CoverSearchResult r;
  r.owner = guard;
  r.enemy = hero;
  ASSERT_TRUE(FindCoverPoint(r, 2000.0f));
  EXPECT_EQ(r.kind, "crate_cover");
  EXPECT_FLOAT_EQ(r.position.z, demomodels::kCoverPoints[1][2]);
  hero->SetPosition(D3DXVECTOR3(900, 0, 250));
  CoverSearchResult none;
  none.owner = guard;
  none.enemy = hero;
  EXPECT_FALSE(FindCoverPoint(none, 2000.0f));
}

TEST_F(DemoAi, AnAnimationRequestPlaysItsEntryOnceAndAWrongNameIsLogged) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  CEntity* guard = Named("guard");
  ASSERT_NE(guard, nullptr);
  auto* ab = guard->Ability<CBehaviorAb>(kBehaviorSlot);
  auto* animation = guard->Ability<CAnimationAb>(kAnimationSlot);
  Play();
  Steps(2);
  ab->SetBehavior(new CAnimationBehavior("look", false));
  int steps = 0;
  bool seen = false;
  for (; steps < 400; ++steps) {
    Steps(1);
    const CBehavior* current = ab->GetCurrent();
    if (current && current->typeId == 9) {
      seen = true;
      ASSERT_NE(animation->CurrentEntry(), nullptr);
      ASSERT_EQ(animation->CurrentEntry()->name, "look") << steps;
    } else if (seen) {
      break;
    }
  }
  EXPECT_TRUE(seen);
  // Sixty frames at 30 a second: the behaviour ends after about two seconds.
  EXPECT_GT(steps, 100);
  EXPECT_LT(steps, 200);

  // A loop over the "nowpn/stay" folder never ends; a name the mapping lacks is
  // logged (the behaviour then waits for the playing animation to end).
  ab->SetBehaviorInstant(new CAnimationBehavior("nowpn/stay", true));
  Steps(300);
  ASSERT_NE(ab->GetCurrent(), nullptr);
  EXPECT_EQ(ab->GetCurrent()->typeId, 9);
  ab->SetBehaviorInstant(new CAnimationBehavior("no_such_clip", false));
  Steps(2);
  ASSERT_NE(g_LogMgr, nullptr);
  const std::string log = testfiles::ReadFile(g_LogMgr->Path());
  EXPECT_NE(log.find("CAnimationBehavior ~ invalid animation name ( no_such_clip"), std::string::npos);
}

// A spine brain steers its person's spine: while it switches the look-at on
// (here a scripted animation with "NPC_AimFake"), the spine looks at the
// look point it hands the person; switched off, the spine looks ahead,
// although the player is there to look at.
TEST_F(DemoAi, TheSpineLooksWhereTheSpineBrainLooks) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  CEntity* watchman = Named("watchman");
  ASSERT_NE(watchman, nullptr);
  auto* animation = watchman->Ability<CAnimationAb>(kAnimationSlot);
  AnimationMappingEntry* look = animation->GetMapping()->FindByName("look");
  ASSERT_NE(look, nullptr);
  look->spineLookAt = true;
  auto* spine = new CSpineBrain();
  // Rest 40 degrees to the side of its facing, within the reach of its
  // look-at.
  spine->restPoint = D3DXVECTOR3(-500.0f * std::sin(0.6981317f), 80.0f, 500.0f * std::cos(0.6981317f));
  watchman->Ability<CBrainAb>(kBrainSlot)->AddBrain(spine);
  CRpgAb* rpg = watchman->Ability<CRpgAb>(kRpgSlot);
  const int aimFake = RpgParamTable().at("NPC_AimFake");
  Play();
  const PersonRecord* person = watchman->GetPersRecord();
  BasicBlender* blender = animation->Blender();
  for (int fake : {1, 0}) {
    rpg->SetParamInt(aimFake, fake);
    watchman->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(new CAnimationBehavior("look", false));
    Steps(10);
    ASSERT_EQ(animation->CurrentEntry(), look);
    EXPECT_TRUE(animation->Owner().spineSteered);
    EXPECT_EQ(person->HasLookPoint, fake);
    EXPECT_EQ(blender->spineLookAt.hasTarget, fake == 1) << fake;
    if (fake == 1) EXPECT_EQ(blender->spineLookAt.target, D3DXVECTOR3(person->LookPoint)) << "the brain's point";
  }
  look->spineLookAt = false;
}

// The bone look-ats take the z axis of a bone's world matrix for ahead (their
// reference is that matrix turned back a quarter about y); the figure faces
// its model's +x. Its chest and head bones are turned a quarter at rest, so
// that a standing figure's look-ats point where it faces: a target straight
// ahead is within their reach, and the shot (which turns the chest toward
// its target) leaves the chest facing a target ahead. The mesh stays as
// modelled: the chest's skin matrix is not turned.
TEST_F(DemoAi, TheFiguresChestAndHeadLookAheadWhereItFaces) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  CEntity* soldier = Named("soldier");
  ASSERT_NE(soldier, nullptr);
  Play();
  Steps(30);
  auto* animation = soldier->Ability<CAnimationAb>(kAnimationSlot);
  BasicBlender* blender = animation->Blender();
  ASSERT_NE(blender, nullptr);
  ASSERT_NE(blender->Current(), nullptr);
  const float heading = soldier->GetYaw() + 1.5707964f;
  const D3DXVECTOR3 facing(std::sin(heading), 0.0f, std::cos(heading));
  // The flat angle (degrees) between a direction and the facing.
  const auto offFacing = [&facing](D3DXVECTOR3 d) {
    d.y = 0.0f;
    D3DXVec3Normalize(&d, &d);
    return std::acos(std::max(-1.0f, std::min(1.0f, D3DXVec3Dot(&d, &facing)))) * 57.29578f;
  };
  // The look-at's reference of a bone, as the animation player makes it.
  const auto reference = [](const D3DXMATRIX& world) {
    D3DXMATRIX back, out;
    D3DXMatrixRotationY(&back, -1.5707964f);
    D3DXMatrixMultiply(&out, &back, &world);
    return out;
  };
  const D3DXVECTOR3 at = soldier->GetPosition();
  for (const char* name : {"Bip01 Spine1", "Bip01 Head"}) {
    SCOPED_TRACE(name);
    const AnimationBone* bone = blender->Current()->GetBoneByName(name);
    ASSERT_NE(bone, nullptr);
    const D3DXMATRIX ref = reference(bone->world);
    EXPECT_LT(offFacing(D3DXVECTOR3(ref._11, ref._12, ref._13)), 10.0f) << "the look-at's ahead";
    // A target 3 m straight ahead at the bone's height is within reach.
    BoneLookAt look;
    look.reference = ref;
    look.SetTarget(D3DXVECTOR3(at.x + 300.0f * facing.x, bone->world._42, at.z + 300.0f * facing.z));
    EXPECT_TRUE(look.Update());
  }
  // The chest box drawn as modelled: its skin matrix's x axis is the
  // figure's (its facing), not turned a quarter.
  const PersonModelInstance* instance = soldier->GetPersRecord()->ModelInstance;
  ASSERT_NE(instance, nullptr);
  std::vector<float> bones(size_t(instance->MaxBones) * 16), skins(bones.size());
  ASSERT_TRUE(instance->CopyPose(bones.data(), skins.data(), instance->MaxBones));
  const int chest = blender->Current()->GetBoneIndex("Bip01 Spine1");
  ASSERT_GE(chest, 0);
  const float* skin = &skins[size_t(chest) * 16];
  EXPECT_LT(offFacing(D3DXVECTOR3(skin[0], skin[1], skin[2])), 10.0f);

  // The shot with its chest turned toward a target straight ahead (the
  // hero put there): the chest stays facing it.
  CEntity* hero = game()->m_pEM->GetPlayer();
  ASSERT_NE(hero, nullptr);
  entityscript::SetEntityPosition(hero, Vec3(at.x + 300.0f * facing.x, at.y, at.z + 300.0f * facing.z));
  entityscript::SetBattleState(soldier, true);
  soldier->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(new CAnimationBehavior("shoot", false));
  Steps(10);
  const AnimationMappingEntry* shot = animation->CurrentEntry();
  ASSERT_NE(shot, nullptr);
  ASSERT_TRUE(shot->spineLookAt);
  const AnimationBone* bone = blender->Current()->GetBoneByName("Bip01 Spine1");
  ASSERT_NE(bone, nullptr);
  const D3DXMATRIX ref = reference(bone->world);
  EXPECT_LT(offFacing(D3DXVECTOR3(ref._11, ref._12, ref._13)), 10.0f) << "the chest not twisted aside";
}

TEST_F(DemoAi, ADeathRequestDropsTheWandererAsARagdollThatComesToRestOnTheFloor) {
  CEntity* sentry = SentryAfterTenSteps();
  if (HasFatalFailure()) return;
  const D3DXVECTOR3 before = sentry->GetPosition();
  // A blow in the chest from the side, as a blast gives it.
  CDamageEvent::TDesc blow;
  blow.bone = 3;
  blow.pushDirection[0] = 1.0f;
  blow.pushStrength = 150.0f;
  KillEntity(sentry, nullptr, &blow);
  Steps(5);
  auto* ab = sentry->Ability<CBehaviorAb>(kBehaviorSlot);
  ASSERT_NE(ab->GetCurrent(), nullptr);
  EXPECT_EQ(ab->GetCurrent()->typeId, 15) << "the die brain requested the die behaviour";
  EXPECT_TRUE(sentry->Ability<CRpgAb>(kRpgSlot)->IsDead());
  EXPECT_EQ(sentry->GetPersRecord()->dead, 1);
  const int id = sentry->GetID();
  ASSERT_GT(RagdollRows[id].bodyCount, 0u) << "the ragdoll was switched on";
  float root[3];
  Steps(600);
  ASSERT_TRUE(GetRagdollRootPosition(id, root));
  EXPECT_NEAR(root[0], before.x, 150.0f) << "the body falls where the person stood";
  EXPECT_NEAR(root[2], before.z, 150.0f);
  ExpectLyingOnTheFloor(id);
  // A second request changes nothing while the die behaviour runs.
  const CBehavior* die = ab->GetCurrent();
  KillEntity(sentry, nullptr, nullptr);
  Steps(5);
  EXPECT_EQ(ab->GetCurrent(), die);
}

// A dead combustible body whose model burns chars away: from 2 s after the
// death its burn value falls by 0.25 a second, the burn emitters follow its
// ragdoll bodies while the value lies in [-1.75, -0.75], and at -2 the body
// is gone (ragdoll released, enabled and drawn flags off, entity off) long
// before its ragdoll life time; a body that is not combustible, or does not
// burn, stays.
struct BurnCase {
  const char* what;
  bool combustible;
  bool burning;
  bool gone;
};
class DemoAiBurn : public DemoAi, public testing::WithParamInterface<BurnCase> {};

TEST_P(DemoAiBurn, ABurningCombustibleBodyBurnsAwayAtMinusTwo) {
  const BurnCase& c = GetParam();
  CEntity* sentry = RunningSentry();
  ASSERT_NE(sentry, nullptr);
  auto* rpg = sentry->Ability<CRpgAb>(kRpgSlot);
  rpg->SetParamBool(83, c.combustible);  // "Rpg::Combustible"
  rpg->SetParamFloat(kRpgRagdollLifeTime, 1000.0f);
  PersonModelInstance* instance = sentry->GetPersRecord()->ModelInstance;
  ASSERT_NE(instance, nullptr);
  instance->Burning = c.burning ? 1 : 0;
  instance->BurnValue = 0.0f;
  KillEntity(sentry, nullptr, nullptr);
  const float step = GetStepTime()->step;
  ASSERT_GT(step, 0.0f);
  // Two seconds lying, then eight of burning; a second to spare.
  const int steps = int(11.0f / step) + 60;
  // The weapon effects' four burn emitters from the demo's burn file.
  mkdir("emitters", 0755);
  for (const auto& file : demoparticles::Files())
    if (file.first == "emitters/burn.emt")
      ASSERT_TRUE(demolevel::WriteBytes(file.first, file.second.data(), file.second.size()));
  CreateEmitterInstances("emitters/burn.emt", true, false, BurnEmitters, kBurnEmitterCount);
  ASSERT_NE(BurnEmitter(0), -1);
  for (int e = 0; e < kBurnEmitterCount; ++e)
    if (EmitterAccess emitter{BurnEmitter(e)}) emitter->isOn = 0;
  float last = 0.0f;
  bool flamesBefore = false, flamesInside = false;
  for (int i = 0; i < steps && sentry->IsActive(); ++i) {
    last = instance->BurnValue;
    Steps(1);
    bool on = false;
    for (int e = 0; e < kBurnEmitterCount; ++e)
      if (EmitterAccess emitter{BurnEmitter(e)}) on = on || emitter->isOn;
    if (on && !flamesInside) {
      flamesBefore = instance->BurnValue > -0.75f;
      flamesInside = instance->BurnValue <= -0.75f && instance->BurnValue >= -1.75f;
    }
  }
  EXPECT_EQ(!sentry->IsActive(), c.gone);
  const PersonRecord* person = sentry->GetPersRecord();
  if (c.gone) {
    EXPECT_EQ(instance->BurnValue, -2.0f);
    EXPECT_GT(last, -2.0f) << "gone at the step that reached -2";
    EXPECT_EQ(RagdollRows[sentry->GetID()].bodyCount, 0u) << "the ragdoll was released";
    EXPECT_EQ(person->sceneByte128, 0) << "enabled flag";
    EXPECT_EQ(person->sceneByte164, 0) << "drawn flag";
    EXPECT_FALSE(flamesBefore) << "no flames above -0.75";
    EXPECT_TRUE(flamesInside) << "the flames follow the bodies while the body chars";
  } else {
    EXPECT_EQ(instance->BurnValue, 0.0f);
    EXPECT_EQ(person->sceneByte128, 1);
    EXPECT_EQ(person->sceneByte164, 1);
    EXPECT_FALSE(flamesInside);
  }
  for (int32_t& e : BurnEmitters) e = -1;
}

INSTANTIATE_TEST_SUITE_P(Bodies, DemoAiBurn,
                         testing::Values(BurnCase{"combustible and burning", true, true, true},
                                         BurnCase{"not combustible", false, true, false},
                                         BurnCase{"not burning", true, false, false}));

// The guard hit by the hero raises the alarm (one log row per hit); the
// sentry, who has no alarm brain, raises none.
TEST_F(DemoAi, TheGuardShotByTheHeroRaisesTheAlarm) {
  CEntity *sentry = nullptr, *guard = nullptr, *hero = nullptr;
  PlayWithExplosions(sentry, guard, hero);
  if (HasFatalFailure()) return;
  const std::string row = "entity guard (" + std::to_string(guard->GetID()) + ") raises the alarm";
  const auto rows = [&](const std::string& text) {
    const std::string log = testfiles::ReadFile(g_LogMgr->Path());
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  const size_t before = rows("raises the alarm");
  for (CEntity* victim : {guard, sentry}) {
    auto* shot = new CDamageEvent();
    shot->desc.damage = 5.0f;
    shot->desc.kind = 0;
    shot->sender = hero->GetID();
    shot->target = victim->GetID();
    GetEventQueue()->Post(shot);
  }
  Steps(3);
  EXPECT_EQ(rows(row), 1u);
  EXPECT_EQ(rows("raises the alarm"), before + 1) << "only the guard";
}

TEST_F(DemoAi, AScriptExplosionKillsTheWandererWhoFallsAsARagdoll) {
  CEntity *sentry = nullptr, *guard = nullptr;
  LoadWithExplosions(sentry, guard);
  if (HasFatalFailure()) return;
  Play();
  Steps(30);
  ASSERT_GT(RagdollRows[sentry->GetID()].bodyCount, 0u) << "the ragdoll follows the animation";
  const D3DXVECTOR3 at = sentry->GetPosition();
  // On its west side: the wanderer's beat runs along the first room's open
  // west edge, and a blast from the east throws the body off the level.
  const float beside[3] = {at.x - 40.0f, at.y + 80.0f, at.z};
  addSphericalExplosion(beside, "Small");
  Steps(60);
  auto* ab = sentry->Ability<CBehaviorAb>(kBehaviorSlot);
  ASSERT_NE(ab->GetCurrent(), nullptr);
  EXPECT_EQ(ab->GetCurrent()->typeId, 15);
  EXPECT_TRUE(sentry->Ability<CRpgAb>(kRpgSlot)->IsDead());
  EXPECT_EQ(PersonRagdollActive(sentry->GetID()), 2) << "the bodies are simulated";
  EXPECT_FALSE(guard->Ability<CRpgAb>(kRpgSlot)->IsDead()) << "the guard is far away";
  Steps(900);
  ExpectLyingOnTheFloor(sentry->GetID());
}

// The level script's turn (demo/scripts/run/run.script): the sentry is put
// at (-250, 80), off its beat, and told to stand; the level script's
// small blasts beside that place kill it and reach neither the guard, the
// hero nor the missile launcher in the corner.
TEST_F(DemoAi, TheWandererPutAsideByTheScriptStandsAndSmallBlastsThereKillIt) {
  CEntity *sentry = nullptr, *guard = nullptr;
  LoadWithExplosions(sentry, guard);
  if (HasFatalFailure()) return;
  Play();
  Steps(2400);
  const D3DXVECTOR3 at = sentry->GetPosition();
  entityscript::SetEntityPosition(sentry, Vec3(-250.0f, at.y, 80.0f));
  entityscript::EntityStay(sentry);
  Steps(600);
  const D3DXVECTOR3 stands = sentry->GetPosition();
  EXPECT_NEAR(stands.x, -250.0f, 5.0f) << "the stand request holds it there";
  EXPECT_NEAR(stands.z, 80.0f, 5.0f);
  CEntity* hero = game()->m_pEM->GetPlayer();
  ASSERT_NE(hero, nullptr);
  const float heroHp = hero->Ability<CRpgAb>(kRpgSlot)->params[kRpgHP].floatValue;
  const float guardHp = guard->Ability<CRpgAb>(kRpgSlot)->params[kRpgHP].floatValue;
  // The missile launcher stands in the room's corner 200 units from the
  // blasts: it fires at the hero later, from where it stands.
  CEntity* launcher = Named("launcher");
  ASSERT_NE(launcher, nullptr);
  const D3DXVECTOR3 launcherAt = launcher->GetPosition();
  const float launcherHp = launcher->Ability<CRpgAb>(kRpgSlot)->params[kRpgHP].floatValue;
  const float beside[3] = {-270.0f, 20.0f, 30.0f};
  for (int i = 0; i < 3; ++i) {
    addSphericalExplosion(beside, "Small");
    Steps(40);
  }
  EXPECT_TRUE(sentry->Ability<CRpgAb>(kRpgSlot)->IsDead());
  EXPECT_EQ(guard->Ability<CRpgAb>(kRpgSlot)->params[kRpgHP].floatValue, guardHp);
  EXPECT_EQ(hero->Ability<CRpgAb>(kRpgSlot)->params[kRpgHP].floatValue, heroHp);
  Steps(120);
  EXPECT_EQ(launcher->Ability<CRpgAb>(kRpgSlot)->params[kRpgHP].floatValue, launcherHp) << "the launcher is out of reach";
  const D3DXVECTOR3 launcherMoved = launcher->GetPosition() - launcherAt;
  EXPECT_LT(D3DXVec3Length(&launcherMoved), 5.0f) << "the launcher stays where it stands";
  Steps(900);
  ExpectLyingOnTheFloor(sentry->GetID());
}

// Saving the entities mid-level leaves the level's AI as it was: the patrol
// routes its guard walks (no second, empty list that releases them), the
// game clock; and after the guard's scripted shot its patrol walks on along
// the route.
TEST_F(DemoAi, SavingTheEntitiesKeepsThePatrolThatWalksOnAfterAScriptedShot) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  CEntity* guard = Named("guard");
  ASSERT_NE(guard, nullptr);
  auto* ab = guard->Ability<CBehaviorAb>(kBehaviorSlot);
  Play();
  Steps(10);
  const PatrolRoute* route = FindPatrolRoute(demomodels::kGuardRouteName);
  ASSERT_NE(route, nullptr);
  const float now = GetStepTime()->now;
  testfiles::TempDir dir;
  ASSERT_TRUE(SaveEntityArchive(dir / "entities.sav"));
  EXPECT_EQ(FindPatrolRoute(demomodels::kGuardRouteName), route);
  ASSERT_NE(GetStepTime(), nullptr);
  EXPECT_FLOAT_EQ(GetStepTime()->now, now);

  entityscript::SetBattleState(guard, true);
  entityscript::EntityAnimation(guard, "shoot");
  Steps(2);
  ASSERT_NE(ab->GetCurrent(), nullptr);
  EXPECT_EQ(ab->GetCurrent()->typeId, 9);
  Steps(120);
  // The level script's close of its shots: the pistol put away, the beat
  // taken up again.
  entityscript::SetBattleState(guard, false);
  entityscript::EntityPatrol(guard, demomodels::kGuardRouteName);
  const D3DXVECTOR3 before = guard->GetPosition();
  Steps(600);
  const D3DXVECTOR3 d = guard->GetPosition() - before;
  EXPECT_GT(std::hypot(d.x, d.z), 100.0f) << "the patrol walks on";
}

// A click on a person meets its hit bodies first (the ray stops at the
// body's surface): the pick names that person, from a camera high above as
// in the game and from beside it; the hero's own bodies never take it.
TEST_F(DemoAi, APickThatMeetsAPersonsHitBodyNamesThatPerson) {
  CEntity *sentry = nullptr, *guard = nullptr, *hero = nullptr;
  PlayWithExplosions(sentry, guard, hero);
  if (HasFatalFailure()) return;
  HeroWorld& world = *GetEntityHeroWorld();
  const struct {
    const char* name;
    CEntity* person;
    D3DXVECTOR3 eyeOffset;
    PickHit::Kind kind;
    int32_t entity;
  } cases[] = {
      {"guard from the game camera", guard, D3DXVECTOR3(-40, 390, 90), PickHit::kPerson, guard->GetID()},
      {"guard from beside it", guard, D3DXVECTOR3(0, 60, -220), PickHit::kPerson, guard->GetID()},
      {"sentry from the game camera", sentry, D3DXVECTOR3(-40, 390, 90), PickHit::kPerson, sentry->GetID()},
      {"hero from the game camera", hero, D3DXVECTOR3(-40, 390, 90), PickHit::kFloor, -1},
  };
  for (const auto& c : cases) {
    const D3DXVECTOR3 chest = c.person->GetPosition() + D3DXVECTOR3(0, 95, 0);
    const D3DXVECTOR3 eye = chest + c.eyeOffset;
    const PickHit hit = world.Pick(eye, chest - eye, 3000.0f);
    EXPECT_EQ(hit.kind, c.kind) << c.name;
    EXPECT_EQ(hit.entity, c.entity) << c.name;
  }
}

// A left click on the guard once a game second, through the controller's
// entry for a person under the cursor: the hero fires at it each time, the
// guard leaves its patrol at the alarm and dies of the shots. Its body (the
// ragdoll's bodies once it falls) stays in the room, on the floor: the
// shot's push used to hurl the body six metres, out over the room's open
// side, where it fell without end.
TEST_F(DemoAi, ALeftClickAtTheGuardEverySecondLeavesItsBodyOnTheFloor) {
  CEntity *sentry = nullptr, *guard = nullptr;
  LoadWithExplosions(sentry, guard);
  if (HasFatalFailure()) return;
  HeroWorld& before = GetHeroWorld();
  SetHeroWorld(GetEntityHeroWorld());
  struct Restore {
    HeroWorld& world;
    ~Restore() { SetHeroWorld(&world); }
  } restore{before};
  Play();
  Steps(10);
  const CEntity* hero = game()->m_pEM->GetPlayer();
  ASSERT_NE(hero, nullptr);
  const auto rows = [](const std::string& text) {
    const std::string log = testfiles::ReadFile(g_LogMgr->Path());
    size_t n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  const std::string fired = "hero ordered to fire at entity " + std::to_string(guard->GetID());
  const size_t firedBefore = rows(fired);
  PlayerController& controller = PlayerController::Get();
  const int id = guard->GetID();
  for (int second = 0; second < 30; ++second) {
    // What the pick under the cursor hands on for a click on the guard.
    PickHit hit;
    hit.kind = PickHit::kPerson;
    hit.entity = id;
    hit.point = guard->GetPosition() + D3DXVECTOR3(0, 120, 0);
    const D3DXVECTOR3 direction = hit.point - (hero->GetPosition() + D3DXVECTOR3(0, 140, 0));
    controller.leftPress = true;
    controller.rightPress = false;
    controller.HandleObjectHit(hit, direction);
    controller.leftPress = false;
    for (int step = 0; step < 60; ++step) {
      Steps(1);
      StepProjectiles(1.0f / 60.0f);  // the frame's part: the shots fly
      // The person, or each body of its ragdoll once it has one.
      std::vector<D3DXVECTOR3> points{guard->GetPosition()};
      for (const RagdollBody& b : RagdollRows[id].bodies)
        if (b.actor && !b.actor->readBodyFlag(NX_BF_KINEMATIC)) {
          const NxVec3 at = b.actor->getShapes()[0]->getGlobalPosition() * 100.0f;
          points.emplace_back(at.x, at.y, at.z);
        }
      for (const D3DXVECTOR3& at : points) {
        ASSERT_GT(at.y, floorY - 30.0f) << "below the floor in second " << second << " (step " << step << ", at "
                                        << at.x << " " << at.y << " " << at.z << ")";
        ASSERT_LT(at.y, floorY + 300.0f) << "second " << second;
        ASSERT_GT(at.x, -500.0f) << "inside the two rooms, second " << second;
        ASSERT_LT(at.x, 500.0f) << "second " << second;
        ASSERT_GT(at.z, 0.0f) << "second " << second;
        ASSERT_LT(at.z, 500.0f) << "second " << second;
      }
    }
  }
  EXPECT_GT(rows(fired), firedBefore) << "the clicks made the hero fire at the guard";
  ASSERT_TRUE(guard->Ability<CRpgAb>(kRpgSlot)->IsDead()) << "the shots killed it";
  ExpectLyingOnTheFloor(id);
}

// A dead body that has left the level (fallen over an open side, where
// nothing will stop it) is removed once it is far below the level's lowest
// point, with a log row, instead of falling without end.
TEST_F(DemoAi, ABodyFallenOutOfTheLevelIsRemoved) {
  CEntity* sentry = SentryAfterTenSteps();
  if (HasFatalFailure()) return;
  KillEntity(sentry, nullptr, nullptr);
  Steps(30);
  const int id = sentry->GetID();
  ASSERT_GT(RagdollRows[id].bodyCount, 0u);
  // Carried off the level's edge: 20 m below its floor and still falling.
  for (const RagdollBody& b : RagdollRows[id].bodies)
    if (b.actor) b.actor->setGlobalPosition(b.actor->getGlobalPosition() + NxVec3(0.0f, -20.0f, 0.0f));
  Steps(3);
  EXPECT_EQ(RagdollRows[id].bodyCount, 0u) << "the ragdoll was released";
  EXPECT_FALSE(sentry->IsEnabled());
  const std::string log = testfiles::ReadFile(g_LogMgr->Path());
  EXPECT_NE(log.find("entity sentry (" + std::to_string(id) + ") fell out of the level"), std::string::npos);
}

// 3,000 fixed steps of the demo level: the guard patrols its route, the
// wanderer roams until a script's explosion drops it; the guard reaches
// its points in the route's back-and-forth order, nobody walks through the
// wall between the rooms (only through the doorway) or off the floor, and
// the dead wanderer lies on the floor at the end.
TEST_F(DemoAi, ThreeThousandStepsOfPatrolWanderAndDeath) {
  CEntity *sentry = nullptr, *guard = nullptr;
  LoadWithExplosions(sentry, guard);
  if (HasFatalFailure()) return;
  auto* patrol = dynamic_cast<CPatrolBehavior*>(guard->Ability<CBehaviorAb>(kBehaviorSlot)->GetDefault());
  ASSERT_NE(patrol, nullptr);
  const PatrolRoute* route = FindPatrolRoute(demomodels::kGuardRouteName);
  ASSERT_NE(route, nullptr);
  auto indexOf = [route](int id) {
    for (size_t k = 0; k < route->markers.size(); ++k)
      if (route->markers[k]->id == id) return int(k);
    return -1;
  };
  CSpeakerBrain* speaker = SpeakerBrainOf(sentry);
  ASSERT_NE(speaker, nullptr);
  const float silentSince = speaker->coolDown.startTime;
  Play();
  std::vector<int> reached;
  int arrivals = 0;
  int lastState = patrol->state;
  const D3DXVECTOR3 sentryStart = sentry->GetPosition();
  float sentryRoamed = 0.0f;
  D3DXVECTOR3 previous[2] = {guard->GetPosition(), sentry->GetPosition()};
  for (int step = 0; step < 3000; ++step) {
    if (step == 2000) {
      const D3DXVECTOR3 at = sentry->GetPosition();
      const float beside[3] = {at.x + 40.0f, at.y + 80.0f, at.z};
      addSphericalExplosion(beside, "Small");
    }
    Steps(1);
    if (patrol->state == CPatrolBehavior::kLookAround && lastState != CPatrolBehavior::kLookAround) {
      const int k = indexOf(patrol->currentId);
      ASSERT_GE(k, 0);
      const D3DXVECTOR3 d = guard->GetPosition() - route->markers[size_t(k)]->position;
      // A point it could not reach (the wanderer in the doorway) counts as
      // reached once the move gives up.
      if (std::hypot(d.x, d.z) < 80.0f) ++arrivals;
      reached.push_back(k);
    }
    lastState = patrol->state;
    const CEntity* persons[2] = {guard, sentry};
    for (int p = 0; p < 2; ++p) {
      const D3DXVECTOR3 now = persons[p]->GetPosition();
      const D3DXVECTOR3 was = previous[p];
      if ((was.x < 0.0f) != (now.x < 0.0f)) {
        const float t = was.x / (was.x - now.x);
        const float z = was.z + t * (now.z - was.z);
        EXPECT_GT(z, 200.0f) << persons[p]->GetName() << " crossed the wall at z " << z << " (step " << step << ")";
        EXPECT_LT(z, 300.0f) << persons[p]->GetName() << " crossed the wall at z " << z << " (step " << step << ")";
      }
      EXPECT_GT(now.x, -500.0f);
      EXPECT_LT(now.x, 500.0f);
      EXPECT_GT(now.z, 0.0f);
      EXPECT_LT(now.z, 500.0f);
      previous[p] = now;
    }
    if (step < 2000) {
      const D3DXVECTOR3 d = sentry->GetPosition() - sentryStart;
      sentryRoamed = std::max(sentryRoamed, std::hypot(d.x, d.z));
      // Around where it started (its waypoints lie within 3 m of it).
      EXPECT_LT(std::hypot(d.x, d.z), 600.0f) << "step " << step;
    }
  }
  // The nearest point first, then back and forth along the chain.
  const int order[] = {0, 1, 2, 1, 0, 1, 2, 1, 0};
  ASSERT_GE(reached.size(), 4u) << "the guard goes from point to point";
  EXPECT_GE(arrivals, 3) << "and gets there";
  for (size_t i = 0; i < reached.size() && i < 9; ++i) EXPECT_EQ(reached[i], order[i]) << "arrival " << i;
  EXPECT_GE(sentryRoamed, 140.0f) << "the wanderer wandered (its waypoints lie 150 from where it starts)";
  // It spoke as it went: its phrases reached its speaker brain, which has
  // the sounds of its description's sets to say them with.
  EXPECT_GT(speaker->coolDown.startTime, silentSince) << "the wanderer said something";
  const CAudioHelper::SetsOfName* sets = GetAudioHelper()->FindSets(sentry->GetName());
  ASSERT_NE(sets, nullptr);
  for (const char* phrase : {"wondering", "nothingfound", "death"})
    EXPECT_EQ(sets->count(phrase), 1u) << phrase;
  EXPECT_TRUE(sentry->Ability<CRpgAb>(kRpgSlot)->IsDead());
  EXPECT_FALSE(guard->Ability<CRpgAb>(kRpgSlot)->IsDead());
  ExpectLyingOnTheFloor(sentry->GetID());
}

namespace {

// A level trigger's kill tells the entity list: the person's entity dies.
TEST_F(DemoAi, APersonKilledByATriggerDiesAsAnEntity) {
  CEntity* sentry = SentryAfterTenSteps();
  if (HasFatalFailure()) return;
  NotifyPersonDied(-1);  // no such person: nothing
  NotifyPersonDied(sentry->GetID());
  Steps(5);
  auto* ab = sentry->Ability<CBehaviorAb>(kBehaviorSlot);
  ASSERT_NE(ab->GetCurrent(), nullptr);
  EXPECT_EQ(ab->GetCurrent()->typeId, 15) << "the die behaviour runs";
  EXPECT_TRUE(sentry->Ability<CRpgAb>(kRpgSlot)->IsDead());
}

}  // namespace


// The demo level's AI through the real game step: the navigation points
// become the guard's patrol route when the level loads, and a death request
// drops the wanderer as a ragdoll that comes to rest on the floor.
#include "GameStepReady.h"
#include "../physics_breaking/DemoCrateWorld.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/AnimationBehavior.h"
#include "entity/behaviours/DieBehavior.h"
#include "entity/behaviours/MoveBehavior.h"
#include "entity/behaviours/PatrolBehavior.h"
#include "entity/brains/AIObjectRegistry.h"
#include "entity/brains/DamageBrain.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "entity/helpers/PatrolRoute.h"
#include "EntityFixture.h"
#include "entity/control/EntityList.h"
#include "../../tools/DemoParticles.h"
#include "../../tools/DemoModels.h"
#include "../../tools/DemoPhysics.h"
#include "persons/PersonTable.h"
#include "physics/Explosions.h"
#include "physics/ragdolls/Ragdoll.h"
#include "core/ConsoleVars.h"
#include "base/math/MathUtilRandom.h"
#include "app/GameWorker.h"
#include "core/LoopState.h"
#include "persons/animation/AnimationMapping.h"
#include "persons/PersonModelInstance.h"
#include "effects/particles/WeaponEffectEmitters.h"
#include "effects/particles/EmitterInstances.h"
#include "device/FrameClock.h"
#include "device/video/Video.h"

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
  std::vector<SpecAIObject*> covers;
  EXPECT_FALSE(registry->GetAllOfType(AIObjectType::CoverPoint, covers)) << "crates and doors are no markers";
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
  // The weapon effects' five burn emitters from the demo's burn file.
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
// small blasts beside that place kill it and reach neither the guard nor the
// hero.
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
  const float beside[3] = {-270.0f, 20.0f, 30.0f};
  for (int i = 0; i < 3; ++i) {
    addSphericalExplosion(beside, "Small");
    Steps(40);
  }
  EXPECT_TRUE(sentry->Ability<CRpgAb>(kRpgSlot)->IsDead());
  EXPECT_EQ(guard->Ability<CRpgAb>(kRpgSlot)->params[kRpgHP].floatValue, guardHp);
  EXPECT_EQ(hero->Ability<CRpgAb>(kRpgSlot)->params[kRpgHP].floatValue, heroHp);
  Steps(900);
  ExpectLyingOnTheFloor(sentry->GetID());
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

namespace {

// Sixty-four guards crowding one route in each room, walking head on into
// each other, push each other about for ten seconds, and none over the
// floor sinks into it. (A push made as a second sweep inside the pusher's
// own could leave a capsule under the floor, where it fell for good.)
TEST_F(DemoAi, GuardsCrowdingOneRoutePushEachOtherAndStayOnTheFloor) {
  LoadDemoLevel();
  ASSERT_FALSE(HasFatalFailure());
  GlobalFlags[5] = 1;  // the demo's start trigger stays quiet
  constexpr int kGuards = 64;
  for (int i = PersonCount; i < kGuards; ++i) {
    const float at[3] = {-450.0f + float(i % 9) * 100.0f, 0.0f, 50.0f + float(i / 9) * 60.0f};
    CreatePersonRecord(PersonCount);
    const int p = CreatePerson(demomodels::kGuardModel, at, 0.1f * float(i), false, 0, false, false, 0, -1);
    ASSERT_GE(p, 0);
    PersonTable[p]->group = demomodels::kEntityGroup;
    PersonTable[p]->sceneByte128 = PersonTable[p]->sceneByte164 = 1;
  }
  delete game()->m_pEM;
  game()->m_pEM = new EntityList(PersonCount);
  game()->m_pEM->Attach(PersonTable);
  EntityList* list = game()->m_pEM;
  ASSERT_EQ(list->GetActiveCount(), unsigned(kGuards));
  Play();
  const int multicore = cv::multicore;
  cv::multicore = 0;

  // In each room one route between two ends; half start towards each end
  // and turn back on arrival or when the move gives up in the crowd.
  struct Walker {
    CEntity* entity;
    D3DXVECTOR3 ends[2];
    int next;
  };
  std::vector<Walker> walkers;
  for (unsigned i = 0; i < list->GetActiveCount(); ++i) {
    CEntity* e = list->GetActive(i);
    if (!e || !e->Ability<CBehaviorAb>(kBehaviorSlot)) continue;
    const D3DXVECTOR3& p = e->GetPosition();
    const float x = p.x < 0.0f ? -250.0f : 250.0f;
    const float near = p.x < 0.0f ? 80.0f : 230.0f;
    walkers.push_back({e, {D3DXVECTOR3(x, p.y, near), D3DXVECTOR3(x, p.y, 430.0f)}, int(i % 2)});
  }
  ASSERT_GT(walkers.size(), 60u);
  const auto send = [](Walker& w) {
    w.entity->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehavior(new CMoveBehavior(w.ends[w.next], ""));
    w.next ^= 1;
  };
  for (Walker& w : walkers) send(w);
  float lowest = 1e9f;
  std::string who;
  int when = 0;
  D3DXVECTOR3 where(0, 0, 0);
  for (int step = 1; step <= 600; ++step) {
    RunWorkerCommand(kWorkerGameUpdate);
    for (Walker& w : walkers) {
      if (!w.entity->Ability<CBehaviorAb>(kBehaviorSlot)->GetCurrent()) send(w);
      // The rooms have no outer walls: one pushed over an edge may fall.
      const D3DXVECTOR3& at = w.entity->GetPosition();
      if (std::fabs(at.x) > 495.0f || at.z < 5.0f || at.z > 495.0f) continue;
      const float y = at.y;
      if (y < lowest) lowest = y, who = w.entity->GetName(), when = step, where = w.entity->GetPosition();
    }
  }
  cv::multicore = multicore;
  EXPECT_GT(lowest, floorY - 20.0f) << who << " was lowest at step " << when << " at (" << where.x << ", " << where.z << ")";
}

}  // namespace

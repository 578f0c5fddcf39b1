// The demo level runs its persons through the real game step: both persons
// of group 10 become entities with their descriptions applied, 600 fixed
// steps run the passes in their order every step, the idle animation
// advances, and a person's animation asked for mid-way takes over.
#include "../physics_breaking/DemoCrateWorld.h"
#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/MoverAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Behavior/MissileOBehavior.h"
#include "Entity/Behavior/ObjectBehaviorList.h"
#include "Entity/Behavior/StayBehavior.h"
#include "Entity/Brain/MachineBrains.h"
#include "Entity/Ability/BrainAb.h"
#include "EntityFixture.h"
#include "GameStepReady.h"
#include "LUA/Control/EntityList.h"
#include "LUA/Control/EntityMgr.h"
#include "core/ConsoleVars.h"
#include "core/GameWorker.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "persons/AnimationMapping.h"
#include "persons/PersonModelInstance.h"
#include "persons/SkeletonAnimator.h"
#include "render/FrameClock.h"
#include "render/Video.h"

namespace {

class StepMark : public UpdatableEntity {
 public:
  bool Update(float) override {
    Trace().push_back("updatable");
    return true;
  }
};

class DemoEntities : public DemoCrateWorldTest {
 protected:
  void TearDown() override {
    mark.reset();
    MenuState = 1;
    DemoCrateWorldTest::TearDown();
  }
  void Play() { ReadyGameStep(); }
  std::unique_ptr<StepMark> mark;
};

CEntity* Named(const EntityList& list, const std::string& name) {
  for (unsigned i = 0; i < list.GetActiveCount(); ++i)
    if (list.GetActive(i) && list.GetActive(i)->GetName() == name) return list.GetActive(i);
  return nullptr;
}

}  // namespace

TEST_F(DemoEntities, SixHundredStepsOfTheDemoLevel) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  EntityList* list = game()->m_pEM;
  ASSERT_NE(list, nullptr);
  // The guard, the sentry, the hero (the player entity, the level's main
  // hero), the guard's armed comrade, the hero's team-mate, the second room's
  // watchman and worker, the missile launcher and the hover-bot.
  ASSERT_EQ(list->GetActiveCount(), 9u);
  ASSERT_NE(Named(*list, "soldier"), nullptr);
  EXPECT_EQ(Named(*list, "soldier")->GetID(), 3);
  EXPECT_EQ(Named(*list, "soldier")->hostilityGroup, 2);
  ASSERT_NE(list->GetPlayer(), nullptr);
  EXPECT_EQ(list->GetPlayer()->GetID(), 2);
  EXPECT_EQ(list->GetPlayer()->GetName(), "hero") << "the hero of its own model";
  EXPECT_EQ(list->GetPlayer()->GetPersRecord()->IsPlayer, 1);
  CEntity* guard = Named(*list, "guard");
  CEntity* sentry = Named(*list, "sentry");
  ASSERT_NE(guard, nullptr);
  ASSERT_NE(sentry, nullptr);
  EXPECT_EQ(guard->hostilityGroup, 2) << "against the hero's group";
  EXPECT_EQ(sentry->hostilityGroup, 1);
  // The hero's team-mate by its description, with its person script.
  CEntity* mate = Named(*list, "mate");
  ASSERT_NE(mate, nullptr);
  EXPECT_EQ(mate->GetID(), 4);
  ASSERT_NE(mate->Ability<CBehaviorAb>(kBehaviorSlot)->GetDefault(), nullptr);
  EXPECT_EQ(mate->Ability<CBehaviorAb>(kBehaviorSlot)->GetDefault()->className, "CTeamMateBehavior");
  EXPECT_STREQ(mate->GetPersRecord()->scriptFile, "scripts/demo/mate.script");
  EXPECT_EQ(guard->Ability<CRpgAb>(kRpgSlot)->Param(19).floatValue, 8.0f);
  EXPECT_EQ(sentry->Ability<CRpgAb>(kRpgSlot)->Param(kRpgHP).intValue, 5);
  EXPECT_EQ(sentry->Ability<CRpgAb>(kRpgSlot)->Param(19).floatValue, 6.0f) << "read from a nested element";
  for (CEntity* e : {guard, sentry}) {
    SCOPED_TRACE(e->GetName());
    auto* behavior = e->Ability<CBehaviorAb>(kBehaviorSlot);
    ASSERT_NE(behavior->GetDefault(), nullptr);
    EXPECT_EQ(behavior->GetDefault()->className, e == guard ? "CPatrolBehavior" : "CWanderBehavior");
    // Here both stand, so that the animations are the test's own.
    behavior->SetBehavior(new CStayBehavior());
    behavior->SetAsDefault();
    auto* animation = e->Ability<CAnimationAb>(kAnimationSlot);
    ASSERT_NE(animation, nullptr);
    ASSERT_TRUE(animation->HasMapping());
    // A marker in the empty perception slot shows where its pass runs.
    e->SetAbility(kPerceptionSlot, new RecordingAbility(kPerceptionSlot));
  }
  mark = std::make_unique<StepMark>();
  const std::string g = Id(guard), s = Id(sentry);
  const std::vector<std::string> oneStep = {"updatable", "e" + g + ":2", "e" + s + ":2", "post e" + g + ":2",
                                            "post e" + s + ":2"};
  Play();
  float firstFrame = -1.0f;
  bool frameMoved = false;
  for (int step = 0; step < 600; ++step) {
    Trace().clear();
    if (step == 300) {
      ASSERT_TRUE(RequestPersonAnimation(guard->GetID(), 1));
    }
    RunWorkerCommand(kWorkerGameUpdate);
    ASSERT_EQ(Trace(), oneStep) << "step " << step;
    const SkeletonAnimator* track = sentry->Ability<CAnimationAb>(kAnimationSlot)->Blender()->Current();
    ASSERT_NE(track, nullptr);
    if (firstFrame < 0.0f) firstFrame = track->currentFrame;
    frameMoved |= track->currentFrame != firstFrame;
  }
  EXPECT_NEAR(GetStepTime()->now, 10.0f, 0.01f);
  EXPECT_TRUE(frameMoved) << "the idle animation advances";
  for (CEntity* e : {guard, sentry}) {
    const PersonRecord* person = e->GetPersRecord();
    ASSERT_NE(person->ModelInstance, nullptr);
    EXPECT_EQ(person->ModelInstance->PoseReady, 1) << e->GetName();
  }
  EXPECT_EQ(guard->Ability<CAnimationAb>(kAnimationSlot)->CurrentEntry()->name, "walk");
  EXPECT_EQ(sentry->Ability<CAnimationAb>(kAnimationSlot)->CurrentEntry()->name, "idle");
}

namespace {

// Counts the scene-changed reports of a mover's controller; everything else
// goes to the real controller.
class ReportCounter : public NxCapsuleController {
 public:
  explicit ReportCounter(NxCapsuleController* real) : real(real) {}
  void move(const NxVec3& d, NxU32 g, NxF32 m, NxU32& f, NxF32 s, const NxGroupsMask* mask) override {
    real->move(d, g, m, f, s, mask);
  }
  bool setPosition(const NxExtendedVec3& p) override { return real->setPosition(p); }
  const NxExtendedVec3& getPosition() const override { return real->getPosition(); }
  const NxExtendedVec3& getFilteredPosition() const override { return real->getFilteredPosition(); }
  const NxExtendedVec3& getDebugPosition() const override { return real->getDebugPosition(); }
  NxActor* getActor() const override { return real->getActor(); }
  void setStepOffset(const float o) override { real->setStepOffset(o); }
  void setCollision(bool on) override { real->setCollision(on); }
  void setInteraction(NxCCTInteractionFlag f) override { real->setInteraction(f); }
  NxCCTInteractionFlag getInteraction() const override { return real->getInteraction(); }
  void reportSceneChanged() override {
    ++reports;
    real->reportSceneChanged();
  }
  NxControllerType getType() override { return real->getType(); }
  void* getUserData() const override { return real->getUserData(); }
  NxF32 getRadius() const override { return real->getRadius(); }
  bool setRadius(NxF32 r) override { return real->setRadius(r); }
  NxF32 getHeight() const override { return real->getHeight(); }
  bool setHeight(NxF32 h) override { return real->setHeight(h); }
  NxCapsuleClimbingMode getClimbingMode() const override { return real->getClimbingMode(); }
  bool setClimbingMode(NxCapsuleClimbingMode m) override { return real->setClimbingMode(m); }

  NxCapsuleController* real;
  int reports = 0;
};

// The entity list tells the controller of every active entity's mover, once
// per report, that the physics scene changed.
TEST_F(DemoEntities, TheSceneChangedReportReachesEveryMoversController) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  EntityList* list = game()->m_pEM;
  ASSERT_NE(list, nullptr);
  std::vector<std::pair<CMoverAb*, std::unique_ptr<ReportCounter>>> movers;
  for (unsigned i = 0; i < list->GetActiveCount(); ++i) {
    CMoverAb* mover = list->GetActive(i)->Ability<CMoverAb>(kMoverSlot);
    if (!mover || !mover->controller) continue;
    movers.emplace_back(mover, std::make_unique<ReportCounter>(mover->controller));
    mover->controller = movers.back().second.get();
  }
  EXPECT_GE(movers.size(), 2u) << "the guard and the sentry walk";
  list->ReportSceneChanged();
  list->ReportSceneChanged();
  for (auto& m : movers) {
    EXPECT_EQ(m.second->reports, 2);
    m.first->controller = m.second->real;
  }
}

// The demo's machines from the written demo files: the launcher, given the
// hero as its target, fires one missile, which flies toward the hero and
// explodes within its life; the hover-bot floats off its start along the
// second room's waypoints and comes back toward its home.
TEST_F(DemoEntities, TheDemoLauncherFiresAMissileThatExplodesAndTheHoverBotFloatsItsRoute) {
  LoadDemoLevel();
  if (HasFatalFailure()) return;
  EntityList* list = game()->m_pEM;
  ASSERT_NE(list, nullptr);
  CEntity* launcher = Named(*list, "launcher");
  CEntity* bot = Named(*list, "hoverbot");
  CEntity* hero = list->GetPlayer();
  ASSERT_NE(launcher, nullptr);
  ASSERT_NE(bot, nullptr);
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(launcher->GetID(), 7);
  EXPECT_EQ(bot->GetID(), 8);
  const auto* brains = launcher->Ability<CBrainAb>(kBrainSlot);
  ASSERT_NE(brains, nullptr);
  ASSERT_NE(dynamic_cast<CMissileLauncherBrain*>(brains->GetBrain(kBrainTypeMissileLauncher)), nullptr);
  auto* perception = launcher->Ability<CPerceptionAb>(kPerceptionSlot);
  ASSERT_NE(perception, nullptr);
  ObjectBehaviorList* objects = list->GetObjectBehaviors();
  ASSERT_NE(objects, nullptr);
  Play();
  const D3DXVECTOR3 home = bot->GetPosition();
  float farthest = 0.0f, highest = -1e9f, nearestHomeAfter = 1e9f;
  // The launcher stays idle without a target (59.5 of the first minute).
  for (int step = 0; step < 3570; ++step) RunWorkerCommand(kWorkerGameUpdate);
  EXPECT_EQ(objects->Count(), 0u) << "no target, no missile";
  perception->SetTarget(hero);
  const D3DXVECTOR3 aim = hero->GetPosition() + D3DXVECTOR3(0, 80.0f, 0);
  int fired = -1, exploded = -1;
  D3DXVECTOR3 last(0, 0, 0), first(0, 0, 0);
  for (int step = 0; step < 1200; ++step) {
    RunWorkerCommand(kWorkerGameUpdate);
    // One missile a minute: the target is taken away after the first.
    if (step == 240) perception->SetTarget(nullptr);
    auto* missile = objects->Count() > 0 ? dynamic_cast<CMissileOBehavior*>(objects->At(0)) : nullptr;
    if (missile && fired < 0) {
      fired = step;
      first = D3DXVECTOR3(missile->world._41, missile->world._42, missile->world._43);
    }
    if (missile && missile->state != CMissileOBehavior::kExploded) last = D3DXVECTOR3(missile->world._41, missile->world._42, missile->world._43);
    if (fired >= 0 && exploded < 0 && (!missile || missile->state == CMissileOBehavior::kExploded)) exploded = step;
    const D3DXVECTOR3 d = bot->GetPosition() - home;
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    farthest = std::fmax(farthest, flat);
    highest = std::fmax(highest, d.y);
    if (farthest > 150.0f) nearestHomeAfter = std::fmin(nearestHomeAfter, flat);
  }
  ASSERT_GE(fired, 0) << "the launcher fired";
  // Its fire timer runs from the level's load: the first shot comes at the
  // end of the first minute (half a second after the target).
  EXPECT_LE(fired, 3600 - 3570 + 2);
  ASSERT_GE(exploded, 0) << "the missile exploded";
  EXPECT_LE(exploded - fired, 360) << "within its life of six seconds";
  const D3DXVECTOR3 fromMuzzle = first - D3DXVECTOR3(-470.0f, 150.0f, 50.0f);
  EXPECT_LT(D3DXVec3Length(&fromMuzzle), 30.0f) << "from the launcher's muzzle";
  const D3DXVECTOR3 missed = last - aim;
  EXPECT_LT(D3DXVec3Length(&missed), 150.0f) << "it exploded by the hero";
  EXPECT_EQ(objects->Count(), 0u) << "one missile only, gone after its explosion";
  EXPECT_GT(farthest, 150.0f) << "the hover-bot flew off its start";
  EXPECT_GT(highest, 20.0f) << "it floats above the floor";
  EXPECT_LT(nearestHomeAfter, farthest - 100.0f) << "and came back toward its home";
}

}  // namespace

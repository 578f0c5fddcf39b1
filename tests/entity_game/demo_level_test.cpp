// The demo level runs its persons through the real game step: both persons
// of group 10 become entities with their descriptions applied, 600 fixed
// steps run the passes in their order every step, the idle animation
// advances, and a person's animation asked for mid-way takes over.
#include "../physics_breaking/DemoCrateWorld.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/MoverAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/StayBehavior.h"
#include "EntityFixture.h"
#include "GameStepReady.h"
#include "entity/control/EntityList.h"
#include "entity/control/EntityMgr.h"
#include "core/ConsoleVars.h"
#include "app/GameWorker.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "persons/animation/AnimationMapping.h"
#include "persons/PersonModelInstance.h"
#include "persons/animation/SkeletonAnimator.h"
#include "device/FrameClock.h"
#include "device/video/Video.h"

namespace {

// Leaves one trace entry per update, so the test can see where the step updates plain updatable
// objects relative to the entities' own passes. The time step is ignored because only the order
// matters.
class StepMark : public UpdatableEntity {
 public:
  bool Update(float) override {
    Trace().push_back("updatable");
    return true;
  }
};

class DemoEntities : public DemoCrateWorldTest {
 protected:
  // The marker goes first, so it no longer exists when the base class takes the level down.
  void TearDown() override {
    mark.reset();
    MenuState = 1;
    DemoCrateWorldTest::TearDown();
  }
  void Play() { ReadyGameStep(); }
  // Empty until a test creates it; a test that never does leaves TearDown with a reset that does
  // nothing.
  std::unique_ptr<StepMark> mark;
};

// Returns the first active entity with that name, passing over null entries, or null when there is
// no match, so callers assert on the result before using it.
CEntity* Named(const EntityList& list, const std::string& name) {
  for (unsigned i = 0; i < list.GetActiveCount(); ++i)
    if (list.GetActive(i) && list.GetActive(i)->GetName() == name) return list.GetActive(i);
  return nullptr;
}

}  // namespace

TEST_F(DemoEntities, SixHundredStepsOfTheDemoLevel) {
  LoadDemoLevel();
  // A fatal assertion inside a helper returns only from that helper, so the test has to check for
  // it and leave by itself.
  if (HasFatalFailure()) return;
  EntityList* list = game()->m_pEM;
  ASSERT_NE(list, nullptr);
  // The guard, the sentry and the hero (the player entity, the level's main hero).
  ASSERT_EQ(list->GetActiveCount(), 3u);
  ASSERT_NE(list->GetPlayer(), nullptr);
  EXPECT_EQ(list->GetPlayer()->GetID(), 2);
  EXPECT_EQ(list->GetPlayer()->GetName(), "hero") << "the hero of its own model";
  EXPECT_EQ(list->GetPlayer()->GetPersRecord()->IsPlayer, 1);
  CEntity* guard = Named(*list, "guard");
  CEntity* sentry = Named(*list, "sentry");
  ASSERT_NE(guard, nullptr);
  ASSERT_NE(sentry, nullptr);
  EXPECT_EQ(guard->hostilityGroup, 1);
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
    // Takes no argument, so it has to follow the SetBehavior call. It replaces the patrol and
    // wander defaults checked just above, which would otherwise move the two persons and choose
    // their clips.
    behavior->SetAsDefault();
    auto* animation = e->Ability<CAnimationAb>(kAnimationSlot);
    ASSERT_NE(animation, nullptr);
    ASSERT_TRUE(animation->HasMapping());
    // A marker in the empty perception slot shows where its pass runs.
    e->SetAbility(kPerceptionSlot, new RecordingAbility(kPerceptionSlot));
  }
  mark = std::make_unique<StepMark>();
  const std::string g = Id(guard), s = Id(sentry);
  // Both entities' update entries come before either post entry: the post pass starts only once
  // the update pass has gone through the whole list. The hero adds nothing because only the guard
  // and the sentry were given a recording ability.
  const std::vector<std::string> oneStep = {"updatable", "e" + g + ":2", "e" + s + ":2", "post e" + g + ":2",
                                            "post e" + s + ":2"};
  Play();
  // A negative value means that no frame has been taken yet; the first step's frame replaces it.
  float firstFrame = -1.0f;
  bool frameMoved = false;
  for (int step = 0; step < 600; ++step) {
    // Emptied before each step, so the comparison covers exactly one step and a pass that is
    // missing, repeated or out of order fails at the step where it happens.
    Trace().clear();
    if (step == 300) {
      ASSERT_TRUE(RequestPersonAnimation(guard->GetID(), 1));
    }
    RunWorkerCommand(kWorkerGameUpdate);
    ASSERT_EQ(Trace(), oneStep) << "step " << step;
    // Fetched anew each step, since the blender's current track may change between steps.
    const SkeletonAnimator* track = sentry->Ability<CAnimationAb>(kAnimationSlot)->Blender()->Current();
    ASSERT_NE(track, nullptr);
    if (firstFrame < 0.0f) firstFrame = track->currentFrame;
    // Tests for a difference rather than an increase, as a looping clip can wrap to a lower frame,
    // and latches so that a later return to the first frame doesn't undo it.
    frameMoved |= track->currentFrame != firstFrame;
  }
  // 600 steps of 1/60 s make 10 s. The tolerance of 0.01 is smaller than one step (about 0.0167),
  // so a single step too many or too few fails.
  EXPECT_NEAR(GetStepTime()->now, 10.0f, 0.01f);
  EXPECT_TRUE(frameMoved) << "the idle animation advances";
  for (CEntity* e : {guard, sentry}) {
    const PersonRecord* person = e->GetPersRecord();
    ASSERT_NE(person->ModelInstance, nullptr);
    EXPECT_EQ(person->ModelInstance->PoseReady, 1) << e->GetName();
  }
  // Only the guard got the request at step 300, so it ends in "walk" while the sentry, never
  // asked, is still in "idle".
  EXPECT_EQ(guard->Ability<CAnimationAb>(kAnimationSlot)->CurrentEntry()->name, "walk");
  EXPECT_EQ(sentry->Ability<CAnimationAb>(kAnimationSlot)->CurrentEntry()->name, "idle");
}

namespace {

// Counts the scene-changed reports of a mover's controller; everything else
// goes to the real controller.
class ReportCounter : public NxCapsuleController {
 public:
  explicit ReportCounter(NxCapsuleController* real) : real(real) {}
  // The flags argument is passed on by reference, so the caller gets the real controller's
  // collision result.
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

  // Not owned: the counter only borrows the controller it wraps, and the test reads this pointer
  // to put the controller back.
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
  // Each counter is allocated on its own, so its address stays valid in the mover when the vector
  // grows and moves its elements.
  std::vector<std::pair<CMoverAb*, std::unique_ptr<ReportCounter>>> movers;
  for (unsigned i = 0; i < list->GetActiveCount(); ++i) {
    CMoverAb* mover = list->GetActive(i)->Ability<CMoverAb>(kMoverSlot);
    if (!mover || !mover->controller) continue;
    // The counter has to take the real controller before the next line overwrites the mover's
    // pointer.
    movers.emplace_back(mover, std::make_unique<ReportCounter>(mover->controller));
    mover->controller = movers.back().second.get();
  }
  // Non-fatal on purpose of order: from the swap until the restoring loop below, an early return
  // would leave the movers pointing at destroyed counters.
  EXPECT_GE(movers.size(), 2u) << "the guard and the sentry walk";
  list->ReportSceneChanged();
  // With two reports, a count of exactly 2 shows both that no report is lost and that none reaches
  // a controller twice.
  list->ReportSceneChanged();
  for (auto& m : movers) {
    EXPECT_EQ(m.second->reports, 2);
    // Restored before the vector destroys the counters and before TearDown, which would otherwise
    // find dangling controller pointers in the movers.
    m.first->controller = m.second->real;
  }
}

}  // namespace

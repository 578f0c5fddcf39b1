// The Action behaviour on the demo level: the guard walks up to the sentry
// and both play the interaction the sentry's set names for the guard and
// the action; an action without a target (what the factory builds) ends at
// its first update; at the target, teleported there, a missing interaction
// ends the action, "no_action" close by acts without a walk, and a busy
// target refuses; a change-action question for another target or action
// changes nothing. The hero's use orders reach the action behaviour, and
// cancelling the hero's action releases its target.
#include "BehaviorWorld.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/ActionBehavior.h"
#include "Entity/Behavior/AnimationBehavior.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/EntityScriptApi.h"
#include "Entity/Misc/HeroOrderWorld.h"
#include "game/PlayerController.h"
#include "persons/AnimationMapping.h"

namespace {

class ActionTest : public BehaviorWorldTest {
 protected:
  // The guard standing, the sentry standing with the interactions "use"
  // (the clip "look") and "no_action" (the same) for the guard, and "busy"
  // (the clip "shoot", which refuses to start an action while it plays).
  void SetUpPair() {
    guard = LoadGuard();
    ASSERT_NE(guard, nullptr);
    sentry = Named("sentry");
    ASSERT_NE(sentry, nullptr);
    Behaviors(sentry)->SetBehavior(new CStayBehavior());
    Behaviors(sentry)->SetAsDefault();
    const std::string weapon = sentry->Ability<CRpgAb>(kRpgSlot)->GetWeaponName();
    const std::string xml = "<entity><AnimationAb><mapping path=\"anims/guard\"><" + weapon + ">" +
                            "<stay><idle name=\"idle\" loop=\"0\"/></stay>"
                            "<move><walking><forward><normal name=\"walk\" loop=\"0\"/></forward></walking></move>"
                            "<busy><shooting name=\"shoot\" loop=\"1\" not_start_action=\"1\"/></busy>"
                            "<actions><guard><use name=\"look\" loop=\"0\"/><no_action name=\"look\" loop=\"0\"/>"
                            "</guard></actions></" + weapon + "></mapping></AnimationAb></entity>";
    XmlNode* tree = ParseXmlTree(xml.c_str(), "sentry with actions");
    ASSERT_NE(tree, nullptr);
    sentry->Ability<CAnimationAb>(kAnimationSlot)->LoadFromXml(tree);
    tree->Destroy();
    delete tree;
    Step(5);
  }
  CActionBehavior* Act(CEntity* target, const std::string& action, bool teleport = false) {
    auto* a = new CActionBehavior(target, action, "");
    a->teleport = teleport;
    Behaviors(guard)->SetBehavior(a);
    return a;
  }
  static float Apart(const CEntity* a, const CEntity* b) {
    return std::hypot(a->GetPosition().x - b->GetPosition().x, a->GetPosition().z - b->GetPosition().z);
  }
  static const CAnimationBehavior* Playing(CEntity* e) {
    return dynamic_cast<const CAnimationBehavior*>(Behaviors(e)->GetCurrent());
  }
  CEntity* guard = nullptr;
  CEntity* sentry = nullptr;
};

TEST_F(ActionTest, AnActionMadeWithoutATargetEndsAtItsFirstUpdate) {
  SetUpPair();
  if (HasFatalFailure()) return;
  CBehavior* made = BehaviorFactory::Instance().Create("Action", nullptr);
  ASSERT_NE(made, nullptr) << "the factory makes the action";
  EXPECT_EQ(made->typeId, 31);
  const D3DXVECTOR3 before = guard->GetPosition();
  Behaviors(guard)->SetBehavior(made);
  Step();
  EXPECT_EQ(Behaviors(guard)->GetCurrent(), nullptr) << "finished";
  EXPECT_LT(std::hypot(guard->GetPosition().x - before.x, guard->GetPosition().z - before.z), 2.0f);
}

TEST_F(ActionTest, TheGuardWalksToTheSentryAndBothPlayTheInteraction) {
  SetUpPair();
  if (HasFatalFailure()) return;
  const float start = Apart(guard, sentry);
  CActionBehavior* action = Act(sentry, "use");
  Step();
  ASSERT_EQ(Behaviors(guard)->GetCurrent(), action);
  EXPECT_EQ(action->state, CActionBehavior::MOVE);
  int steps = 0;
  // Walking, then at the target (one update) the interaction starts.
  while (action->state != CActionBehavior::ANIMATION && Behaviors(guard)->GetCurrent() == action && steps < 1500) {
    Step();
    ++steps;
  }
  ASSERT_EQ(Behaviors(guard)->GetCurrent(), action) << "after " << steps << " steps";
  ASSERT_EQ(action->state, CActionBehavior::ANIMATION);
  EXPECT_LT(Apart(guard, sentry), start * 0.5f) << "walked up to it";
  ASSERT_NE(Playing(sentry), nullptr) << "the sentry plays its part at once";
  EXPECT_EQ(Playing(sentry)->animationName, "look");
  ASSERT_NE(action->animation, nullptr);
  EXPECT_EQ(action->animation->animationName, "look");
  float off = 0.0f;
  AngleDifference(guard->GetYaw(), sentry->GetYaw(), &off);
  EXPECT_LT(std::fabs(off), 0.05f) << "the guard takes the sentry's facing";
  // It ends once the interaction has played.
  for (steps = 0; Behaviors(guard)->GetCurrent() == action && steps < 600; ++steps) Step();
  EXPECT_NE(Behaviors(guard)->GetCurrent(), action);
}

TEST_F(ActionTest, AtTheTargetTheInteractionPlaysOrTheActionEnds) {
  struct Case {
    const char* name;
    const char* action;
    bool teleport;
    float offset;          // the guard put this far from the sentry first (-1: not moved)
    bool sentryBusy;       // the sentry plays the animation that refuses actions
    bool plays;            // both play the interaction after one update
  };
  const Case cases[] = {
      {"teleported, the owner acts at once", "use", true, -1.0f, false, true},
      {"no interaction for this action", "kick", true, -1.0f, false, false},
      {"the target is busy", "use", true, -1.0f, true, false},
      {"no_action close by acts without a walk", "no_action", false, 5.0f, false, true},
  };
  SetUpPair();
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Behaviors(sentry)->SetBehaviorInstant(new CStayBehavior());
    if (c.sentryBusy) sentry->Ability<CAnimationAb>(kAnimationSlot)->PlayAnimation("shoot");
    if (c.offset >= 0.0f) SetEntityPosition(guard, sentry->GetPosition() + D3DXVECTOR3(c.offset, 0, 0));
    CActionBehavior* action = Act(sentry, c.action, c.teleport);
    Step();
    if (c.plays) {
      ASSERT_EQ(Behaviors(guard)->GetCurrent(), action);
      EXPECT_EQ(action->state, CActionBehavior::ANIMATION);
      EXPECT_EQ(action->move, nullptr) << "no walk";
      ASSERT_NE(Playing(sentry), nullptr);
      EXPECT_EQ(Playing(sentry)->animationName, "look");
    } else {
      EXPECT_NE(Behaviors(guard)->GetCurrent(), action) << "ended at the target";
      EXPECT_EQ(Playing(sentry), nullptr);
    }
    EXPECT_LT(Apart(guard, sentry), 20.0f) << "at the target";
    Behaviors(guard)->SetBehaviorInstant(new CStayBehavior());
    Step();
  }
}

TEST_F(ActionTest, AChangeOfActionTakesEffectOnlyWhenItNamesTheRunningOne) {
  SetUpPair();
  if (HasFatalFailure()) return;
  CEntity* hero = list->GetPlayer();
  ASSERT_NE(hero, nullptr);
  CActionBehavior* action = Act(sentry, "use");
  Step();
  ASSERT_EQ(action->state, CActionBehavior::MOVE);
  entityscript::ChangeAction(guard, hero, hero, "use", "open");
  entityscript::ChangeAction(guard, sentry, hero, "kick", "open");
  EXPECT_EQ(action->target, sentry);
  EXPECT_EQ(action->actionName, "use");
  entityscript::ChangeAction(guard, sentry, hero, "use", "open");
  EXPECT_EQ(action->target, hero);
  EXPECT_EQ(action->targetID, hero->GetID());
  EXPECT_EQ(action->actionName, "open");
  EXPECT_EQ(action->state, CActionBehavior::MOVE) << "the walk goes on to the new target";
  ASSERT_NE(action->move, nullptr);
  const D3DXVECTOR3 goal = action->move->targetPoint - hero->GetPosition();
  EXPECT_LT(std::hypot(goal.x, goal.z), 1.0f);
}

TEST_F(ActionTest, TheHerosUseOrderQueuesAnActionAndACancelReleasesItsTarget) {
  SetUpPair();
  if (HasFatalFailure()) return;
  CEntity* hero = list->GetPlayer();
  ASSERT_NE(hero, nullptr);
  HeroWorld& world = *GetEntityHeroWorld();
  world.ActHero(sentry->GetID(), "use", "warily");
  const auto* order = dynamic_cast<const CActionBehavior*>(Behaviors(hero)->GetNext());
  ASSERT_NE(order, nullptr) << "the order reaches an action behaviour";
  EXPECT_EQ(order->target, sentry);
  EXPECT_EQ(order->actionName, "use");
  EXPECT_EQ(order->style, "warily");
  // The sentry busy with its part of the hero's interaction stands again
  // once the hero's action is cancelled.
  Behaviors(hero)->SetBehaviorInstant(new CActionBehavior(sentry, "use", ""));
  Behaviors(sentry)->SetBehaviorInstant(new CAnimationBehavior("look", true));
  world.CancelHeroAction();
  ASSERT_NE(Behaviors(sentry)->GetCurrent(), nullptr);
  EXPECT_EQ(Behaviors(sentry)->GetCurrent()->typeId, 1);
  // Without an action the hero's cancel touches nobody.
  Behaviors(hero)->SetBehaviorInstant(new CStayBehavior());
  Behaviors(sentry)->SetBehaviorInstant(new CAnimationBehavior("look", true));
  world.CancelHeroAction();
  EXPECT_EQ(Behaviors(sentry)->GetCurrent()->typeId, 9);
}

}  // namespace

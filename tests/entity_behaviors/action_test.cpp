// The Action behaviour on the demo level: the sentry walks up to the guard
// and both play the entry the guard's mapping names for the sentry and the
// action; "no_action" close by neither walks nor turns; the teleport puts
// the actor at the target; a change-action question for another target or
// action changes nothing; a missing entry, a busy target or no target at
// all end the behaviour. Its saved record comes back with its links.
#include <cmath>

#include "BehaviorWorld.h"
#include "PersonListFixture.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/ActionBehavior.h"
#include "entity/behaviours/AnimationBehavior.h"
#include "entity/behaviours/BehaviorRequests.h"
#include "entity/behaviours/MoveBehavior.h"
#include "entity/EntitySaveArchive.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "persons/animation/AnimationMapping.h"

namespace {

class ActionTest : public BehaviorWorldTest {
 protected:
  // The guard standing, offering the sentry "wave" and "no_action" (both its
  // look-around), with a "shoot" that refuses to start actions; the sentry
  // standing. False when the level did not load. Once a test.
  bool Ready() {
    guard = LoadGuard();
    if (!guard) return false;
    sentry = Named("sentry");
    if (!sentry) return false;
    Behaviors(sentry)->SetBehavior(new CStayBehavior());
    Behaviors(sentry)->SetAsDefault();
    const std::string weapon = guard->Ability<CRpgAb>(kRpgSlot)->GetWeaponName();
    const std::string xml = "<entity><AnimationAb><mapping path=\"anims/guard\"><" + weapon + ">" +
                            "<stay><idle name=\"idle\" loop=\"0\"/></stay><shoot name=\"shoot\" not_start_action=\"1\"/>"
                            "<actions><sentry><wave name=\"look\"/><no_action name=\"look\"/></sentry></actions>"
                            "</" + weapon + "></mapping></AnimationAb></entity>";
    XmlNode* tree = ParseXmlTree(xml.c_str(), "acting guard");
    if (!tree) return false;
    guard->Ability<CAnimationAb>(kAnimationSlot)->LoadFromXml(tree);
    tree->Destroy();
    delete tree;
    Step(3);
    return true;
  }
  // Both standing again, the sentry back where it started.
  void Reset(const D3DXVECTOR3& sentryAt) {
    Behaviors(sentry)->SetBehaviorInstant(new CStayBehavior());
    Behaviors(guard)->SetBehaviorInstant(new CStayBehavior());
    SetEntityPosition(sentry, sentryAt);
    Step(2);
  }
  CActionBehavior* Running() const { return dynamic_cast<CActionBehavior*>(Behaviors(sentry)->GetCurrent()); }
  static const CAnimationBehavior* Playing(CEntity* e) {
    return dynamic_cast<const CAnimationBehavior*>(Behaviors(e)->GetCurrent());
  }
  // The added angle of the target's sheet (the demo guard's turns the actor
  // to face it).
  static float AddedAngle(const CEntity* e) { return e->Ability<CRpgAb>(kRpgSlot)->Param(7).floatValue; }
  static float AngleOff(float a, float b) {
    const float d = std::remainder(a - b, 6.2831855f);
    return std::fabs(d);
  }
  static float Flat(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
  void Request(const std::string& action, bool teleport) {
    BehaviorRequest r;
    r.target = guard;
    r.text = action;
    r.teleport = teleport;
    Behaviors(sentry)->SetBehavior(MakeRequestedBehavior("Action", r));
  }

  CEntity* guard = nullptr;
  CEntity* sentry = nullptr;
};

// The sentry walks over the web to the guard; there it takes the guard's
// facing, and both play the guard's entry for the pair at once; the action
// ends when the sentry's part has played.
TEST_F(ActionTest, TheActorWalksToTheTargetAndBothPlayTheEntry) {
  ASSERT_TRUE(Ready());
  EXPECT_NEAR(AddedAngle(guard), 3.1415927f, 1e-5f) << "the demo guard's, from its description";
  const D3DXVECTOR3 from = sentry->GetPosition();
  entityscript::EntityAction(sentry, guard, "wave");
  Step();
  CActionBehavior* action = Running();
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->state, CActionBehavior::MOVE);
  EXPECT_EQ(action->targetID, guard->GetID());
  int steps = 0;
  for (; steps < 1500 && Running() && Running()->state != CActionBehavior::ANIMATION; ++steps) Step();
  ASSERT_NE(Running(), nullptr) << "acting after " << steps << " steps";
  EXPECT_LT(Flat(sentry->GetPosition(), guard->GetPosition()), Flat(from, guard->GetPosition()) - 150.0f);
  EXPECT_LT(AngleOff(sentry->GetYaw(), guard->GetYaw() + AddedAngle(guard)), 1e-4f)
      << "the guard's facing and its added angle";
  ASSERT_NE(Running()->animation, nullptr);
  EXPECT_EQ(Running()->animation->animationName, "look");
  ASSERT_NE(Playing(guard), nullptr) << "the target plays at once";
  EXPECT_EQ(Playing(guard)->animationName, "look");
  for (steps = 0; steps < 300 && Running(); ++steps) Step();
  EXPECT_EQ(Running(), nullptr) << "ended when the entry had played";
}

// Close by, "no_action" acts without a walk and without turning; the
// teleport puts the actor at the target and acts in the same step, turned
// to the target's facing plus its added angle (none without a character
// sheet, and then no entry is found either: the behaviour ends there).
TEST_F(ActionTest, CloseNoActionAndTeleportActAtOnce) {
  struct Case {
    const char* what;
    const char* action;
    bool teleport;
    float offset;     // where the sentry starts, along x from the guard
    bool guardSheet;  // the guard keeps its character sheet
    bool acts;
    bool turns;
  };
  const Case cases[] = {
      {"no_action 5 units away", "no_action", false, 5.0f, true, true, false},
      {"teleport from afar", "wave", true, 300.0f, true, true, true},
      {"teleport to a target without a sheet", "wave", true, 300.0f, false, false, true},
  };
  ASSERT_TRUE(Ready());
  guard->Ability<CRpgAb>(kRpgSlot)->SetParamFloat(7, 0.5f);
  const D3DXVECTOR3 start = sentry->GetPosition();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset(start);
    if (!c.guardSheet) guard->DeleteAbility(kRpgSlot);
    const D3DXVECTOR3 at = guard->GetPosition() + D3DXVECTOR3(c.offset, 0.0f, 0.0f);
    SetEntityPosition(sentry, at);
    sentry->SetYaw(2.0f);
    Request(c.action, c.teleport);
    Step();
    CActionBehavior* action = Running();
    if (c.acts) {
      ASSERT_NE(action, nullptr);
      EXPECT_EQ(action->state, CActionBehavior::ANIMATION);
      EXPECT_EQ(action->move, nullptr) << "no walk";
      ASSERT_NE(Playing(guard), nullptr);
      EXPECT_EQ(Playing(guard)->animationName, "look");
    } else {
      EXPECT_EQ(action, nullptr) << "no entry: ended";
    }
    const float expectedYaw = c.turns ? guard->GetYaw() + (c.guardSheet ? 0.5f : 0.0f) : 2.0f;
    EXPECT_LT(AngleOff(sentry->GetYaw(), expectedYaw), 1e-4f);
    const D3DXVECTOR3 expectedAt = c.teleport ? guard->GetPosition() : at;
    EXPECT_LT(Flat(sentry->GetPosition(), expectedAt), 3.0f);
  }
}

// A change-action question moves a running action only when it names the
// running target and action; the answer is never given.
TEST_F(ActionTest, ChangeActionNamingAnotherTargetOrActionChangesNothing) {
  struct Case {
    const char* what;
    bool sameTarget;
    const char* oldAction;
    bool changes;
  };
  const Case cases[] = {
      {"another target", false, "wave", false},
      {"another action", true, "bow", false},
      {"the running one", true, "wave", true},
  };
  ASSERT_TRUE(Ready());
  const D3DXVECTOR3 start = sentry->GetPosition();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset(start);
    entityscript::EntityAction(sentry, guard, "wave", std::string("run"));
    Step();
    CActionBehavior* action = Running();
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->state, CActionBehavior::MOVE);
    CMoveBehavior* walk = action->move;
    ActionChangeRecord change;
    change.oldTarget = c.sameTarget ? guard : sentry;
    change.oldAction = c.oldAction;
    change.newTarget = sentry;
    change.newAction = "salute";
    change.newParam = "";
    CQuestionEvent question;
    question.record.question = kQuestionChangeAction;
    question.record.argument = &change;
    EXPECT_FALSE(action->HandleEvent(question));
    EXPECT_EQ(question.record.answered, 0);
    EXPECT_EQ(action->target, c.changes ? sentry : guard);
    EXPECT_EQ(action->actionName, c.changes ? "salute" : "wave");
    EXPECT_EQ(action->style, c.changes ? "" : "run");
    EXPECT_EQ(action->move, walk) << "the running walk takes the new goal";
    EXPECT_EQ(action->state, CActionBehavior::MOVE);
  }
}

// Without an entry for the action, or with the target busy in an entry that
// refuses actions, the actor stops at the target and the behaviour ends; a
// behaviour without a target ends at its first update.
TEST_F(ActionTest, NoEntryBusyTargetOrNoTargetEndTheBehaviour) {
  ASSERT_TRUE(Ready());
  const D3DXVECTOR3 near = guard->GetPosition() + D3DXVECTOR3(200.0f, 0.0f, 0.0f);
  SetEntityPosition(sentry, near);
  entityscript::EntityAction(sentry, guard, "juggle");
  int steps = 0;
  for (Step(); steps < 600 && Running(); ++steps) Step();
  EXPECT_EQ(Running(), nullptr) << "ended after " << steps << " steps";
  EXPECT_LT(Flat(sentry->GetPosition(), guard->GetPosition()), 100.0f) << "at the target";
  EXPECT_EQ(Playing(guard), nullptr) << "the target was left alone";

  Behaviors(guard)->SetBehaviorInstant(new CAnimationBehavior("shoot", false));
  Step();
  ASSERT_NE(guard->Ability<CAnimationAb>(kAnimationSlot)->CurrentEntry(), nullptr);
  ASSERT_TRUE(guard->Ability<CAnimationAb>(kAnimationSlot)->CurrentEntry()->notStartAction);
  Request("wave", true);
  Step();
  EXPECT_EQ(Running(), nullptr) << "a busy target";
  ASSERT_NE(Playing(guard), nullptr);
  EXPECT_EQ(Playing(guard)->animationName, "shoot") << "the target goes on with its own";

  Behaviors(sentry)->SetBehavior(BehaviorFactory::Instance().Create("Action", nullptr));
  Step();
  EXPECT_EQ(Running(), nullptr) << "no target";
}

// A newer request while walking sends the running walk to the new target;
// in any other state the action starts over.
TEST_F(ActionTest, ANewerRequestRedirectsTheWalkOrStartsOver) {
  ASSERT_TRUE(Ready());
  entityscript::EntityAction(sentry, guard, "wave");
  Step();
  CActionBehavior* action = Running();
  ASSERT_NE(action, nullptr);
  ASSERT_EQ(action->state, CActionBehavior::MOVE);
  CMoveBehavior* walk = action->move;
  action->Absorb(new CActionBehavior(guard, "no_action", "run"));
  EXPECT_EQ(action->move, walk);
  EXPECT_EQ(action->state, CActionBehavior::MOVE);
  EXPECT_EQ(action->actionName, "no_action");
  EXPECT_EQ(walk->style, "run");
  action->state = CActionBehavior::ACT;
  auto* teleporting = new CActionBehavior(guard, "wave", "");
  teleporting->teleport = true;
  action->Absorb(teleporting);
  EXPECT_EQ(action->state, CActionBehavior::NOTHING);
  EXPECT_TRUE(action->teleport);
}

// The hero's orders on the first room's floor: every point within 150 units
// (in the plane) of where the hero starts, inside the room, has a node of
// the web within 150 units, and the hero has one within 250.
TEST(DemoWebTest, AFloorClickNearTheHeroFindsANode) {
  const std::vector<demolevel::WebNode> web = demolevel::DemoWeb();
  const float* hero = demomodels::kHeroPlace;
  const auto nearest = [&web](float x, float z) {
    float best = 1e9f;
    for (const demolevel::WebNode& n : web) best = std::fmin(best, std::hypot(n.x - x, n.z - z));
    return best;
  };
  EXPECT_LT(nearest(hero[0], hero[2]), 250.0f);
  for (float dx = -150.0f; dx <= 150.0f; dx += 10.0f)
    for (float dz = -150.0f; dz <= 150.0f; dz += 10.0f) {
      const float x = hero[0] + dx, z = hero[2] + dz;
      if (std::hypot(dx, dz) > 150.0f || x >= 0.0f || z <= 0.0f || z >= 500.0f) continue;
      EXPECT_LE(nearest(x, z), 150.0f) << "a click at (" << x << ", " << z << ")";
    }
}

// The saved record: state, target by ID and player flag, texts, teleport,
// the walk and the animation; loaded, the target is found again and the
// sub-behaviours belong to the owner; a state no action has is refused.
using ActionRecordTest = PersonListTest;

TEST_F(ActionRecordTest, TheRecordComesBackWithItsTargetAndSubBehaviours) {
  for (const int targetSlot : {1, 2}) {
    SCOPED_TRACE(targetSlot);
    CEntity* a = list->GetByID(0);
    auto* action = new CActionBehavior(list->GetByID(targetSlot), "open_left", "warily");
    action->Attach(a);
    action->Update();  // sets out: a walk, the ID and flag of the target
    ASSERT_NE(action->move, nullptr);
    action->teleport = true;
    action->animation = new CAnimationBehavior("door_open", false);
    action->animation->Attach(a);
    a->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(action);
    action->state = CActionBehavior::ANIMATION;
    const std::string file = SavedEntities(*list);
    ASSERT_TRUE(LoadEntities(*list, file, "l03/action.emsav"));
    CEntity* loaded = list->GetByID(0);
    auto* back = dynamic_cast<CActionBehavior*>(loaded->Ability<CBehaviorAb>(kBehaviorSlot)->GetCurrent());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->owner, loaded);
    EXPECT_EQ(back->typeId, 31);
    EXPECT_EQ(back->state, CActionBehavior::ANIMATION);
    EXPECT_EQ(back->target, list->GetByID(targetSlot));
    EXPECT_EQ(back->targetIsPlayer, targetSlot == 2 ? 1 : 0);
    EXPECT_EQ(back->actionName, "open_left");
    EXPECT_EQ(back->style, "warily");
    EXPECT_TRUE(back->teleport);
    ASSERT_NE(back->move, nullptr);
    EXPECT_EQ(back->move->owner, loaded);
    EXPECT_EQ(back->move->style, "warily");
    ASSERT_NE(back->animation, nullptr);
    EXPECT_EQ(back->animation->owner, loaded);
    EXPECT_EQ(back->animation->animationName, "door_open");
    EXPECT_EQ(SavedEntities(*list), file) << "saving again gives the same file";

    back->state = 4;
    const std::string damaged = SavedEntities(*list);
    ASSERT_TRUE(LoadEntities(*list, file, "l03/action.emsav"));
    const size_t rows = LogRows("l03/action.emsav");
    EXPECT_FALSE(LoadEntities(*list, damaged, "l03/action.emsav"));
    EXPECT_EQ(LogRows("l03/action.emsav"), rows + 1);
  }
}

}  // namespace

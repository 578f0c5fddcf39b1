// The behaviour ability: absorbing a repeated request, waiting requests and
// the interruptible flag, the default behaviour, the script lock with the
// Dummy behaviour, and the default made from the description.
#include "entity/abilities/BehaviorAb.h"
#include "entity/behaviours/StayBehavior.h"
#include "EntityFixture.h"
#include "base/files/XmlTree.h"

namespace {

// Each test gets a fresh entity on person 0 and a borrowed pointer to its behaviour ability. Tests
// hand RecordingBehavior objects over to the ability, step it, and compare the shared trace with
// the expected calls; the count of live recordings shows which requests were kept and which were
// deleted.
class BehaviorAbilityTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    entity = std::make_unique<CEntity>(MakePerson(0, "models/guard.msh"), 0);
    ab = entity->Ability<CBehaviorAb>(kBehaviorSlot);
    ASSERT_NE(ab, nullptr);
    // Zeroed before the test body, so the count covers only the behaviours this test hands over.
    RecordingBehavior::Alive() = 0;
  }
  void TearDown() override {
    // The entity has to go before the count is read: behaviours still running, waiting or held as
    // the default are deleted along with it.
    entity.reset();
    EXPECT_EQ(RecordingBehavior::Alive(), 0) << "the ability deletes every behaviour it was given";
    EntityTest::TearDown();
  }
  // One update; what it did.
  std::vector<std::string> Step() {
    Trace().clear();
    ab->Update();
    return Trace();
  }
  using V = std::vector<std::string>;

  std::unique_ptr<CEntity> entity;
  CBehaviorAb* ab = nullptr;
};

}  // namespace

TEST_F(BehaviorAbilityTest, ARepeatedRequestIsAbsorbed) {
  ab->SetBehaviorInstant(new RecordingBehavior("stay", 1));
  // Drops what the instant set recorded, so the check below sees only the reaction to the second
  // request.
  Trace().clear();
  // The labels differ, but the type number 1 is the same, and that makes it a repeat: the running
  // behaviour absorbs it and the newcomer is deleted.
  ab->SetBehavior(new RecordingBehavior("again", 1));
  EXPECT_EQ(Trace(), (V{"absorb stay"}));
  EXPECT_EQ(ab->GetNext(), nullptr);
  EXPECT_EQ(RecordingBehavior::Alive(), 1);
}

TEST_F(BehaviorAbilityTest, ARequestWaitsBehindABehaviourThatCannotBeInterrupted) {
  // The last two arguments matter here: it cannot be interrupted, and it finishes with its second
  // update.
  ab->SetBehaviorInstant(new RecordingBehavior("busy", 2, false, 2));
  ab->SetBehavior(new RecordingBehavior("first", 3, false));
  ab->SetBehavior(new RecordingBehavior("second", 4));
  EXPECT_EQ(RecordingBehavior::Alive(), 2) << "a request behind a waiting one that cannot be interrupted is dropped";
  EXPECT_EQ(Step(), (V{"update busy"}));
  EXPECT_EQ(Step(), (V{"update busy"})) << "finishes";
  EXPECT_EQ(Step(), (V{"update first"})) << "the waiting request runs from the next step";
}

TEST_F(BehaviorAbilityTest, AnInterruptibleRequestIsReplacedAndTakesOverAtOnce) {
  ab->SetBehaviorInstant(new RecordingBehavior("walk", 2));
  ab->SetBehavior(new RecordingBehavior("a", 3));
  ab->SetBehavior(new RecordingBehavior("b", 4));
  // "b" replaced the waiting "a", which was deleted, so "walk" and "b" are left.
  EXPECT_EQ(RecordingBehavior::Alive(), 2);
  EXPECT_EQ(Step(), (V{"update b"})) << "promoted over the interruptible one and run in the same step";
  EXPECT_EQ(RecordingBehavior::Alive(), 1);
  // Null is accepted by both calls: the instant form leaves the running behaviour in place, the
  // plain form leaves nothing waiting.
  ab->SetBehaviorInstant(nullptr);
  EXPECT_EQ(ab->GetCurrent()->typeId, 4);
  ab->SetBehavior(nullptr);
  EXPECT_EQ(ab->GetNext(), nullptr);
}

TEST_F(BehaviorAbilityTest, ADefaultThatCannotBeInterruptedHoldsRequests) {
  auto* d = new RecordingBehavior("default", 2, false);
  ab->SetBehavior(d);
  // Turns the request just made into the default, so it has to follow that SetBehavior before
  // another request is made.
  ab->SetAsDefault();
  EXPECT_EQ(ab->GetDefault(), d);
  ab->SetBehavior(new RecordingBehavior("request", 3));
  EXPECT_EQ(Step(), (V{"update default"}));
  // The flag is read again at the update, so changing it on the live default lets the request that
  // was already waiting take over in the next step.
  d->interruptible = 1;
  EXPECT_EQ(Step(), (V{"update request"}));
}

TEST_F(BehaviorAbilityTest, AFinishedBehaviourWithoutSuccessorRestartsTheDefault) {
  auto* d = new RecordingBehavior("default", 2);
  ab->SetBehavior(d);
  ab->SetAsDefault();
  // Finishes with its first update. Nothing waits, so the default is started and updated within
  // that same step.
  ab->SetBehaviorInstant(new RecordingBehavior("once", 3, true, 1));
  EXPECT_EQ(Step(), (V{"update once", "start default", "update default"}));
}

TEST_F(BehaviorAbilityTest, TheLockKeepsTheEntityIdleUntilItEnds) {
  ab->SetBehaviorInstant(new RecordingBehavior("job", 2, true, 2));
  ab->SetLocked(true);
  EXPECT_EQ(Step(), (V{"update job"}));
  EXPECT_EQ(Step(), (V{"update job"})) << "the running behaviour finishes normally";
  ASSERT_NE(ab->GetCurrent(), nullptr);
  EXPECT_EQ(ab->GetCurrent()->className, "CDummyBehavior");
  // The dummy records nothing, so an empty trace means that it still holds the entity; the request
  // is kept and runs in the first step after the lock ends.
  ab->SetBehavior(new RecordingBehavior("request", 3));
  EXPECT_EQ(Step(), V{}) << "a request made while held waits";
  EXPECT_EQ(ab->GetCurrent()->className, "CDummyBehavior");
  ab->SetLocked(false);
  EXPECT_EQ(Step(), (V{"update request"}));
}

TEST_F(BehaviorAbilityTest, TheDescriptionsLastKnownDefaultWins) {
  // The first default gives the Dummy, the second lacks a behavior child, "other" is not a default
  // element, and "Nope" is an unknown type that does not displace the Dummy already set.
  XmlNode* tree = ParseXmlTree(
      "<entity><BehaviorAb><default type=\"Dummy\"><behavior/></default><default type=\"Stay\"/>"
      "<other type=\"Dummy\"><behavior/></other><default type=\"Nope\"><behavior/></default></BehaviorAb></entity>",
      "behaviour test");
  ASSERT_NE(tree, nullptr);
  ab->LoadFromXml(tree);
  ASSERT_NE(ab->GetDefault(), nullptr);
  EXPECT_EQ(ab->GetDefault()->className, "CDummyBehavior") << "a default without a behaviour element is skipped";
  tree->Destroy();
  delete tree;
  // Without a description the default set earlier stays.
  ab->LoadFromXml(nullptr);
  EXPECT_EQ(ab->GetDefault()->className, "CDummyBehavior");
}

TEST_F(BehaviorAbilityTest, AnInactiveAbilityRunsNothing) {
  ab->SetBehaviorInstant(new RecordingBehavior("job", 2));
  // Deactivating suspends the job without removing it: the same behaviour goes on after Activate.
  ab->Deactivate();
  EXPECT_EQ(Step(), V{});
  ab->Activate();
  EXPECT_EQ(Step(), (V{"update job"}));
}

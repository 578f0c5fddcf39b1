// The wander behaviour's rules on a plain entity (no level): noises and who
// made them, a repeated request, a wander time of zero; the patrol's and the
// patrol-at-point's requests made by name.
#include "../entity_game/EntityFixture.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/BehaviorCatalogue.h"
#include "entity/behaviours/PatrolBehavior.h"
#include "entity/behaviours/ToStayBehavior.h"
#include "entity/behaviours/WanderBehavior.h"
#include "entity/control/EntityList.h"
#include "base/files/XmlTree.h"

namespace {

// Fixture with two persons and no level: owner, in group 1 at the origin, carries the behaviour
// under test, and other serves as the maker of noises. What a behaviour says is read from the
// event queue, so the queue has to be empty before a check.
class WanderTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    list = std::make_unique<EntityList>(2);
    MakePerson(0, "models/guard.msh");
    MakePerson(1, "models/guard.msh");
    list->Attach(PersonTable);
    owner = list->GetByID(0);
    other = list->GetByID(1);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(other, nullptr);
    owner->SetPosition(D3DXVECTOR3(0, 0, 0));
    owner->hostilityGroup = 1;
    // Drops whatever making the persons may have queued, so that Phrases reports only what the
    // test caused.
    GetEventQueue()->Clear();
  }
  void TearDown() override {
    list.reset();
    EntityTest::TearDown();
  }
  // The phrases queued for the owner's speaker.
  std::vector<std::string> Phrases() {
    std::vector<std::string> out;
    GetEventQueue()->ForEach([&](const CEvent& e) {
      // The type is tested before the cast, since the queue can hold events of other classes.
      if (e.type == kEventSpeaker) out.push_back(static_cast<const CSpeakerEvent&>(e).phrase.name);
    });
    return out;
  }
  std::unique_ptr<EntityList> list;
  CEntity* owner = nullptr;
  CEntity* other = nullptr;
};

}  // namespace

TEST_F(WanderTest, NoisesMoveTheCentreWhenHeardAndNotFromFriends) {
  struct Case {
    const char* what;
    int type;         // sound or dangerous
    int senderGroup;  // the other entity's group; -2: no sender
    float distance, radius;
    bool handled, moved;
    const char* phrase;  // null for none
  };
  // Distances run along x from the owner at the origin. With radius 40 the limit is 240, so 250 is
  // out and 230 is in. Measured from the old centre at (-50, 0, -50) the 230 would be about 284,
  // so the third case also shows that hearing starts from the owner. Handled and moved are
  // separate: a friend's noise is not handled at all, while one out of hearing is handled but
  // leaves the centre alone.
  const Case cases[] = {
      {"a friend's noise", kEventSound, 1, 100, 40, false, false, nullptr},
      {"out of hearing (limit 240)", kEventDangerous, 2, 250, 40, true, false, nullptr},
      {"a danger within hearing", kEventDangerous, 2, 230, 40, true, true, "dangerous"},
      {"a harmless noise without a sender", kEventSound, -2, 150, 0, true, true, "undangerous"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetEventQueue()->Clear();
    // A new wander for each case, so the centre starts at -50 again and a move in one case cannot
    // hide in the next.
    CWanderBehavior wander(D3DXVECTOR3(-50, 0, -50));
    wander.Attach(owner);
    other->hostilityGroup = c.senderGroup;
    CSoundEvent sound;
    CDangerousEvent danger;
    // Both events are made and the reference picks one; this works because the dangerous event is
    // a kind of sound event.
    CSoundEvent& e = c.type == kEventSound ? sound : danger;
    const float at[3] = {c.distance, 0, 0};
    e.SetSource(at, c.radius);
    // The -1 stands for no sender. The group of -2 written to the other entity above then plays no
    // part, as no ID leads to it.
    e.sender = c.senderGroup == -2 ? -1 : other->GetID();
    EXPECT_EQ(wander.HandleEvent(e), c.handled);
    EXPECT_EQ(wander.centre.x, c.moved ? c.distance : -50.0f);
    const std::vector<std::string> said = Phrases();
    if (c.phrase) {
      // Must stop the test on failure, because the next line reads the first phrase.
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0], c.phrase);
    } else {
      EXPECT_TRUE(said.empty());
    }
  }
  // Other events are not the wander's.
  CWanderBehavior wander(D3DXVECTOR3(0, 0, 0));
  wander.Attach(owner);
  CPingEvent ping;
  EXPECT_FALSE(wander.HandleEvent(ping));
}

TEST_F(WanderTest, ARepeatedRequestOnlyMovesTheCentreAndAZeroTimeEndsInTheBattleStance) {
  auto* ab = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  auto* rpg = owner->Ability<CRpgAb>(kRpgSlot);
  ASSERT_NE(rpg, nullptr);
  // Set before the wander is made, so the zero is in place whenever the behaviour reads it.
  for (CVar& p : rpg->params)
    if (p.name == "Rpg::NPC_WanderTime") p.SetFloat(0.0f);
  auto* first = new CWanderBehavior(D3DXVECTOR3(10, 0, 10));
  ab->SetBehaviorInstant(first);
  const float started = first->wanderTimer.startTime;
  // The new object serves only as a message: its centre (20, 0, 30) is taken over and the running
  // wander stays current. The test keeps no pointer to it.
  ab->SetBehavior(new CWanderBehavior(D3DXVECTOR3(20, 0, 30)));
  EXPECT_EQ(ab->GetCurrent(), first);
  EXPECT_EQ(ab->GetNext(), nullptr) << "absorbed";
  EXPECT_EQ(first->centre, D3DXVECTOR3(20, 0, 30));
  EXPECT_EQ(first->wanderTimer.startTime, started) << "the time left does not restart";
  // The time is up at the first update: "NothingFound" (no animation to
  // play), then the battle stance (no transition animation either: at once),
  // which ends the wander.
  EXPECT_FALSE(rpg->battle);
  // A single update has to run through both stages, the search given up and the stance changed,
  // and return true for finished.
  EXPECT_TRUE(first->Update());
  EXPECT_TRUE(rpg->battle);
  EXPECT_EQ(first->state, CWanderBehavior::kToStay);
  ASSERT_NE(first->toStay, nullptr);
  EXPECT_EQ(first->toStay->targetBattle, 1);
  // The whole list is compared, so an extra phrase would fail as well.
  EXPECT_EQ(Phrases(), std::vector<std::string>{"nothingfound"});
  EXPECT_EQ(first->move, nullptr) << "it never walked";
}

TEST_F(WanderTest, PatrolRequestsByNameTakeTheirRouteAndCentre) {
  XmlNode* node = ParseXmlTree("<behavior path=\"east_wing\"/>", "patrol test");
  ASSERT_NE(node, nullptr);
  const BehaviorCatalogueRow* patrolRow = FindBehaviorRow("Patrol");
  ASSERT_NE(patrolRow, nullptr);
  std::unique_ptr<CBehavior> patrol(patrolRow->creator(node));
  // The node is gone before the route name is checked, so the patrol must hold its own copy of the
  // name.
  node->Destroy();
  delete node;
  auto* p = dynamic_cast<CPatrolBehavior*>(patrol.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->routeName, "east_wing");
  EXPECT_EQ(p->motionSoundTimer.duration, 30.0f);
  // This patrol is driven by hand and never given to the behaviour ability, so the unique_ptr
  // remains its owner.
  p->Attach(owner);
  p->Start();
  EXPECT_EQ(p->route, nullptr) << "no such route";
  EXPECT_TRUE(p->Update()) << "an unknown route ends the patrol";

  // No node at all is allowed here, and the radius then has its default of 1000.
  std::unique_ptr<CBehavior> atPoint(FindBehaviorRow("PatrolAtPoint")->creator(nullptr));
  auto* a = dynamic_cast<CPatrolAtPointBehavior*>(atPoint.get());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->radius, 1000.0f);
  // The owner is moved after the behaviour was made, so the centre checked below cannot have been
  // fixed at creation.
  owner->SetPosition(D3DXVECTOR3(120, 0, -40));
  a->Attach(owner);
  a->Start();
  EXPECT_EQ(a->centre, D3DXVECTOR3(120, 0, -40)) << "no centre: where it starts";
}

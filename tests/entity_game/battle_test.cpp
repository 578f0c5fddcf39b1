// The battle behaviour on persons without animations: how it ends, the
// stance it takes first, what it tells its group, the reactions it takes
// over, and a battle saved in the middle that loads back into the same
// battle.
#include <memory>
#include <string>

#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/BattleBehavior.h"
#include "Entity/Behavior/BehaviorCatalogue.h"
#include "Entity/Behavior/BehaviorRequests.h"
#include "Entity/Behavior/DieBehavior.h"
#include "Entity/Behavior/StayBehavior.h"
#include "Entity/Behavior/ToStayBehavior.h"
#include "Entity/Behavior/WanderBehavior.h"
#include "Entity/Brain/EventQueue.h"
#include "EntityFixture.h"
#include "LUA/Control/EntityList.h"
#include "core/StepTime.h"

namespace {

class BattleTest : public EntityTest {
 protected:
  // Person 0 (group 1) fights person 1 (group 2) 500 units away; both see
  // 20 m; person 2 (group 1) stands by.
  void SetUp() override {
    EntityTest::SetUp();
    RegisterStartupBehaviors();
    Describe("models/guard.xml", "<entity><RpgAb HP=\"100\"/><PerceptionAb/><BehaviorAb/></entity>");
    for (int i = 0; i < 3; ++i) MakePerson(i, "models/guard.msh");
    list = std::make_unique<EntityList>(PersonCount);
    list->Attach(PersonTable);
    const int groups[] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
      CEntity* e = list->GetByID(i);
      ASSERT_NE(e, nullptr);
      e->SetPosition(D3DXVECTOR3(500.0f * float(i), 0.0f, 0.0f));
      e->hostilityGroup = groups[i];
    }
    owner = list->GetByID(0);
    enemy = list->GetByID(1);
  }
  void TearDown() override {
    GetEventQueue()->Clear();
    list.reset();
    EntityTest::TearDown();
  }
  // A battle request of person 0 against `against`.
  static CBehavior* Request(CEntity* against) {
    BehaviorRequest r;
    r.target = against;
    return MakeRequestedBehavior("Battle", r);
  }
  // A battle of person 0 against `against`, current and started.
  CBattleBehavior* Fight(CEntity* against) {
    CBehavior* made = Request(against);
    auto* battle = dynamic_cast<CBattleBehavior*>(made);
    EXPECT_NE(battle, nullptr);
    Behaviors(owner)->SetBehaviorInstant(made);
    return battle;
  }
  static CBehaviorAb* Behaviors(CEntity* e) { return e->Ability<CBehaviorAb>(kBehaviorSlot); }
  static CRpgAb* Rpg(CEntity* e) { return e->Ability<CRpgAb>(kRpgSlot); }
  size_t Queued(int type) const {
    size_t n = 0;
    GetEventQueue()->ForEach([&](const CEvent& e) { n += e.type == type ? 1 : 0; });
    return n;
  }
  size_t Phrases(const std::string& name) const {
    size_t n = 0;
    GetEventQueue()->ForEach([&](const CEvent& e) {
      if (e.type == kEventSpeaker && static_cast<const CSpeakerEvent&>(e).phrase.name == name) ++n;
    });
    return n;
  }

  std::unique_ptr<EntityList> list;
  CEntity* owner = nullptr;
  CEntity* enemy = nullptr;
};

// A battle ends at its first update without an enemy, against its own group
// and against the dead; otherwise it takes up the battle stance first.
TEST_F(BattleTest, ItEndsWithoutAFoeAndOtherwiseTakesUpTheBattleStance) {
  struct Case {
    const char* what;
    int enemy;       // -1 none
    bool deadEnemy;
    bool ends;
  };
  const Case cases[] = {
      {"no enemy", -1, false, true},
      {"a comrade", 2, false, true},
      {"a dead foe", 1, true, true},
      {"a living foe", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rpg(enemy)->SetParamFloat(kRpgHP, c.deadEnemy ? -1.0f : 100.0f);
    Rpg(owner)->battle = false;
    CBattleBehavior* battle = Fight(c.enemy < 0 ? nullptr : list->GetByID(c.enemy));
    ASSERT_NE(battle, nullptr);
    EXPECT_EQ(Rpg(owner)->Param(8).intValue, 30) << "a full clip at the start";
    EXPECT_EQ(battle->Update(), c.ends);
    if (!c.ends) {
      // Without a transition animation the stance is taken at once.
      EXPECT_TRUE(Rpg(owner)->battle);
      ASSERT_NE(battle->toStay, nullptr);
      EXPECT_EQ(battle->toStay->targetBattle, 1);
      EXPECT_EQ(Phrases("enemyspoted"), 1u);
    }
    GetEventQueue()->Clear();
  }
}

// While the enemy is seen, every update tells the group where it is (radius
// "EnemySpotedDistance" metres); unseen, nothing is told.
TEST_F(BattleTest, ASeenEnemyIsReportedOnEveryUpdate) {
  Rpg(owner)->battle = true;
  CBattleBehavior* battle = Fight(enemy);
  ASSERT_NE(battle, nullptr);
  auto* perception = owner->Ability<CPerceptionAb>(kPerceptionSlot);
  ASSERT_NE(perception, nullptr);
  battle->Update();
  EXPECT_EQ(Queued(kEventEnemySpoted), 0u) << "not seen";
  EXPECT_EQ(perception->GetTarget(), enemy) << "but looked for";
  for (int i = 1; i <= 3; ++i) {
    perception->perceived = {{enemy}};
    battle->Update();
    EXPECT_EQ(Queued(kEventEnemySpoted), size_t(i));
  }
  const CEvent* spotted = nullptr;
  GetEventQueue()->ForEach([&](const CEvent& e) {
    if (e.type == kEventEnemySpoted) spotted = &e;
  });
  ASSERT_NE(spotted, nullptr);
  EXPECT_EQ(spotted->sender, 0);
  EXPECT_EQ(static_cast<const CEnemySpotedEvent*>(spotted)->desc.enemy, 1);
  EXPECT_FLOAT_EQ(static_cast<const CEnemySpotedEvent*>(spotted)->desc.radius, 4000.0f);
}

// A firing run that has begun is completed even when the enemy dies; the
// next update ends the battle, so the dead are not fired at again.
TEST_F(BattleTest, AnEnemyThatDiesDuringTheFiringRunEndsTheBattleAfterIt) {
  Rpg(owner)->battle = true;
  CBattleBehavior* battle = Fight(enemy);
  ASSERT_NE(battle, nullptr);
  // Without animations a firing run ends at its first step.
  owner->DeleteAbility(kAnimationSlot);
  battle->state = CBattleBehavior::FIRE;
  Rpg(enemy)->SetParamFloat(kRpgHP, -1.0f);
  EXPECT_FALSE(battle->Update()) << "the run completes";
  EXPECT_EQ(battle->state, CBattleBehavior::NOTHING);
  EXPECT_TRUE(battle->Update());
}

// A second battle request only hands over its enemy; a hit question of kind 3
// starts the critical-damage reaction and is answered; noises and sightings
// from the wrong side are not taken.
TEST_F(BattleTest, RequestsQuestionsAndEventsFromEitherSide) {
  Rpg(owner)->battle = true;
  CBattleBehavior* battle = Fight(enemy);
  ASSERT_NE(battle, nullptr);
  battle->state = CBattleBehavior::RELOAD;
  battle->lostSightCount = 2;
  Behaviors(owner)->SetBehavior(Request(list->GetByID(2)));
  EXPECT_EQ(Behaviors(owner)->GetCurrent(), battle) << "absorbed";
  EXPECT_EQ(Behaviors(owner)->GetNext(), nullptr);
  EXPECT_EQ(battle->GetEnemy(), list->GetByID(2));
  EXPECT_EQ(battle->state, CBattleBehavior::RELOAD) << "state goes on";
  battle->SetEnemy(enemy);

  CEnemySpotedEvent foreign;
  foreign.sender = 1;
  foreign.SetTarget(0, 100.0f);
  EXPECT_FALSE(battle->HandleEvent(foreign)) << "a sighting told by the other side";
  EXPECT_EQ(battle->lostSightCount, 2);
  CSoundEvent friendly;
  friendly.sender = 2;
  EXPECT_FALSE(battle->HandleEvent(friendly)) << "a noise of the own group";
  CSoundEvent hostile;
  hostile.sender = 1;
  EXPECT_TRUE(battle->HandleEvent(hostile));
  EXPECT_EQ(battle->lostSightCount, 0);

  CDamageEvent::TDesc damage;
  damage.damage = 80.0f;
  CQuestionEvent question;
  question.record.question = 3;
  question.record.argument = &damage;
  EXPECT_TRUE(battle->HandleEvent(question));
  EXPECT_EQ(question.record.answered, 1);
  EXPECT_EQ(battle->state, CBattleBehavior::CRITICAL_DAMAGE);
  ASSERT_NE(battle->criticalDamage, nullptr);
  EXPECT_FLOAT_EQ(battle->criticalDamage->damage.damage, 80.0f);
  CSoundEvent later;
  later.sender = 2;
  EXPECT_TRUE(battle->HandleEvent(later)) << "lying hurt, every noise is swallowed";
}

// Every behaviour class that saves is made again by its class name when a
// saved game is read, whether or not it has a factory name.
TEST_F(BattleTest, EverySavedClassWithACreatorIsMadeByItsClassName) {
  std::unique_ptr<CBehavior> base(CreateSavedBehavior("CBehavior"));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->typeId, -1);
  size_t made = 0;
  for (const BehaviorCatalogueRow& row : BehaviorCatalogue()) {
    if (!row.creator) continue;
    SCOPED_TRACE(row.className);
    std::unique_ptr<CBehavior> b(CreateSavedBehavior(row.className));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->className, row.className);
    EXPECT_EQ(b->typeId, row.typeId);
    ++made;
  }
  EXPECT_GT(made, 0u);
  EXPECT_EQ(CreateSavedBehavior("CNoSuchBehavior"), nullptr);
  EXPECT_EQ(CreateSavedBehavior("Battle"), nullptr) << "a factory name is no class name";
}

// A battle saved while it wanders with its stance change still held loads
// back into the same battle: state, enemy, counters, attack node and each
// sub-behaviour once (written twice, read into one object).
TEST_F(BattleTest, ABattleSavedInTheMiddleLoadsIntoTheSameBattle) {
  Rpg(owner)->battle = true;
  CBattleBehavior* battle = Fight(enemy);
  ASSERT_NE(battle, nullptr);
  battle->Update();
  battle->state = CBattleBehavior::WANDER;
  battle->lostSightCount = 3;
  battle->lastKnown = D3DXVECTOR3(120.0f, 5.0f, -40.0f);
  battle->wander = new CWanderBehavior(D3DXVECTOR3(120.0f, 0.0f, -40.0f));
  battle->wander->Attach(owner);
  battle->toStay = new CToStayBehavior(true);
  battle->toStay->Attach(owner);
  battle->preFirePending = 1;
  const std::string file = SavedEntities(*list);
  ASSERT_NE(file.find("CBattleBehavior"), std::string::npos);

  Behaviors(owner)->SetBehaviorInstant(new CStayBehavior());
  ASSERT_TRUE(LoadEntities(*list, file, "l02/battle.emsav"));
  CEntity* loadedOwner = list->GetByID(0);
  auto* loaded = dynamic_cast<CBattleBehavior*>(Behaviors(loadedOwner)->GetCurrent());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->typeId, 6);
  EXPECT_EQ(loaded->state, CBattleBehavior::WANDER);
  EXPECT_EQ(loaded->GetEnemy(), list->GetByID(1)) << "found again by its ID";
  EXPECT_EQ(loaded->enemyID, 1u);
  EXPECT_EQ(loaded->lostSightCount, 3);
  EXPECT_FLOAT_EQ(loaded->lastKnown.x, 120.0f);
  EXPECT_FLOAT_EQ(loaded->lastKnown.z, -40.0f);
  EXPECT_EQ(loaded->attackNode, -1);
  EXPECT_EQ(loaded->preFirePending, 1);
  ASSERT_NE(loaded->wander, nullptr);
  EXPECT_EQ(loaded->wander->owner, loadedOwner);
  EXPECT_FLOAT_EQ(loaded->wander->centre.x, 120.0f);
  ASSERT_NE(loaded->toStay, nullptr);
  EXPECT_EQ(loaded->toStay->targetBattle, 1);
  EXPECT_EQ(loaded->move, nullptr);
  EXPECT_EQ(loaded->cover, nullptr);
  // Saved again, the loaded battle writes the same file.
  EXPECT_EQ(SavedEntities(*list), file);
}

// A battle record with a state no battle has refuses the file; the running
// entities stay.
TEST_F(BattleTest, ABattleRecordWithAnUnknownStateIsRefused) {
  Rpg(owner)->battle = true;
  CBattleBehavior* battle = Fight(enemy);
  ASSERT_NE(battle, nullptr);
  battle->state = CBattleBehavior::RELOAD;
  std::string file = SavedEntities(*list);
  // The state follows the base record "15 CBattleBehavior 1 -1 6".
  const std::string base = "15 CBattleBehavior 1 -1 6 5 ";
  const size_t at = file.find(base);
  ASSERT_NE(at, std::string::npos) << file;
  file.replace(at, base.size(), "15 CBattleBehavior 1 -1 6 11 ");
  EXPECT_FALSE(LoadEntities(*list, file, "l02/battle.emsav"));
  EXPECT_EQ(Behaviors(list->GetByID(0))->GetCurrent(), battle);
  EXPECT_EQ(LogRows("a battle state out of range"), 1u);
}

}  // namespace

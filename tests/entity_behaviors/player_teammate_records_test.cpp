// The hero's Player behaviour: a death request switches the hero's movement,
// perception and brains off unless god mode is on, and is reported handled
// either way; a queued request never replaces it, an instant one does. The
// saved records of the player, action and team-mate behaviours come back
// with their fields and links and save to the same file again.
#include "../entity_game/EntityFixture.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Behavior/ActionBehavior.h"
#include "Entity/Behavior/LookAtBehavior.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Behavior/PlayerBehavior.h"
#include "Entity/Behavior/StayBehavior.h"
#include "Entity/Behavior/TeamMateBehavior.h"
#include "Entity/Behavior/ToStayBehavior.h"
#include "LUA/Control/EntityList.h"
#include "core/ConsoleVars.h"

namespace {

// Fixture with three persons: 0 the team-mate, 1 the lever, 2 the hero. The hero's player
// behaviour is installed as the default, so it holds no current slot. The pointers hero and player
// belong to the entities as SetUp made them; after a successful load a test must fetch everything
// from the list again.
class PlayerTeamMateTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    RegisterStartupBehaviors();
    // The index given here is the ID the tests later pass to GetByID, so the order matters: 0 must
    // stay the team-mate and 1 the lever.
    MakePerson(0, "models/mate.msh");
    MakePerson(1, "models/lever.msh");
    MakePerson(2, "models/hero.msh", 10, true, true);
    // PersonCount is read here, so the persons have to be made first.
    list = std::make_unique<EntityList>(PersonCount);
    list->Attach(PersonTable);
    hero = list->GetPlayer();
    ASSERT_NE(hero, nullptr);
    player = new CPlayerBehavior();
    // SetAsDefault works on the behaviour just requested, so the two calls must stay in this
    // order.
    Behaviors(hero)->SetBehavior(player);
    Behaviors(hero)->SetAsDefault();
  }
  void TearDown() override {
    // The switch is global and would carry over into the next test.
    cv::god = 0;
    list.reset();
    EntityTest::TearDown();
  }
  static CBehaviorAb* Behaviors(CEntity* e) { return e->Ability<CBehaviorAb>(kBehaviorSlot); }
  std::unique_ptr<EntityList> list;
  CEntity* hero = nullptr;
  CPlayerBehavior* player = nullptr;
};

TEST_F(PlayerTeamMateTest, ADeathRequestSwitchesTheHeroOffUnlessGodModeIsOn) {
  // God mode comes first on purpose: nothing here revives the hero, so with the order turned round
  // the god pass would start with dead already 1 and the abilities off.
  for (const uint8_t god : {uint8_t(1), uint8_t(0)}) {
    SCOPED_TRACE(int(god));
    cv::god = god;
    // The second request meets a hero who is already dead in the pass with god 0, and must still
    // be reported handled.
    for (int i = 0; i < 2; ++i) {
      CDeathRequestEvent death;
      death.target = hero->GetID();
      EXPECT_TRUE(player->HandleEvent(death)) << "handled";
    }
    EXPECT_EQ(player->dead, god ? 0 : 1);
    for (const int slot : {kMoverPostUpdateSlot, kMoverSlot, kBrainSlot})
      EXPECT_EQ(hero->GetAbility(slot)->active, god ? 1 : 0) << "slot " << slot;
    EXPECT_EQ(hero->GetAbility(kBehaviorSlot)->active, 1) << "the behaviours go on";
  }
  CDamageEvent damage;
  EXPECT_FALSE(player->HandleEvent(damage)) << "other events are not its";
}

TEST_F(PlayerTeamMateTest, AQueuedRequestNeverReplacesThePlayerBehaviour) {
  auto* stay = new CStayBehavior();
  Behaviors(hero)->SetBehavior(stay);
  // Several updates, so that a request merely taken late would show up as well.
  for (int i = 0; i < 5; ++i) Behaviors(hero)->Update();
  EXPECT_EQ(Behaviors(hero)->GetCurrent(), nullptr);
  EXPECT_EQ(Behaviors(hero)->GetNext(), stay) << "pending";
  EXPECT_EQ(Behaviors(hero)->GetDefault(), player);
  auto* now = new CStayBehavior();
  Behaviors(hero)->SetBehaviorInstant(now);
  EXPECT_EQ(Behaviors(hero)->GetCurrent(), now) << "an instant request runs";
}

TEST_F(PlayerTeamMateTest, PlayerActionAndTeamMateRecordsComeBackWithTheirLinks) {
  // Set directly and not by a death event, so the hero's abilities stay on and only the saved
  // field is under test.
  player->dead = 1;
  CEntity* mate = list->GetByID(0);
  CEntity* lever = list->GetByID(1);
  auto* team = new CTeamMateBehavior(hero);
  // Made the default so that the action can take the current slot below; one entity then saves
  // both records.
  Behaviors(mate)->SetBehavior(team);
  Behaviors(mate)->SetAsDefault();
  // Only the ID is filled in, not the enemy pointer. The load has to turn the ID into the entity,
  // which the check on t->enemy proves.
  team->enemyID = lever->GetID();
  team->enemySeenAt = D3DXVECTOR3(1, 2, 3);
  team->state = CTeamMateBehavior::PRE_ATTACK;
  team->lookAt = new CLookAtBehavior(lever);
  team->lookAt->Attach(mate);
  team->toStay = new CToStayBehavior(true);
  team->stay = new CStayBehavior();
  auto* action = new CActionBehavior(lever, "open", "run");
  action->teleport = true;
  Behaviors(mate)->SetBehaviorInstant(action);
  // State and walk are set after the request, so nothing done on starting the action can overwrite
  // them. The walk is never attached here, yet must come back with the team-mate as its owner.
  action->state = CActionBehavior::MOVE;
  action->move = new CMoveBehavior(D3DXVECTOR3(100, 0, 0), "run");

  const std::string file = SavedEntities(*list);
  ASSERT_TRUE(LoadEntities(*list, file, "l03/team.emsav"));
  // The load goes into the same list, so the entities are looked up again before anything is
  // compared.
  CEntity* h = list->GetPlayer();
  CEntity* m = list->GetByID(0);
  CEntity* l = list->GetByID(1);
  auto* p = dynamic_cast<CPlayerBehavior*>(Behaviors(h)->GetDefault());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->dead, 1);
  EXPECT_EQ(p->interruptible, 0);
  EXPECT_EQ(p->reserved1, -1);
  auto* t = dynamic_cast<CTeamMateBehavior*>(Behaviors(m)->GetDefault());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->leader, h) << "the leader, the player, found again";
  EXPECT_EQ(t->leaderIsPlayer, 1);
  EXPECT_EQ(t->enemy, l) << "the enemy by its ID";
  EXPECT_EQ(t->enemySeenAt, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(t->state, uint32_t(CTeamMateBehavior::PRE_ATTACK));
  ASSERT_NE(t->lookAt, nullptr) << "the turn under way goes on";
  EXPECT_EQ(t->lookAt->owner, m);
  EXPECT_EQ(t->lookAt->target, l);
  ASSERT_NE(t->toStay, nullptr);
  EXPECT_EQ(t->toStay->targetBattle, 1);
  EXPECT_NE(t->stay, nullptr);
  // Sub-behaviours that were never made must come back as null, not as empty objects.
  EXPECT_EQ(t->move, nullptr);
  EXPECT_EQ(t->suffer, nullptr);
  auto* a = dynamic_cast<CActionBehavior*>(Behaviors(m)->GetCurrent());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->target, l);
  EXPECT_EQ(a->actionName, "open");
  EXPECT_EQ(a->style, "run");
  EXPECT_TRUE(a->teleport);
  EXPECT_EQ(a->state, CActionBehavior::MOVE);
  ASSERT_NE(a->move, nullptr);
  EXPECT_EQ(a->move->owner, m);
  EXPECT_EQ(a->move->style, "run");
  EXPECT_EQ(a->animation, nullptr);
  // Comparing the whole text also catches saved fields that the checks above do not name.
  EXPECT_EQ(SavedEntities(*list), file) << "saving again gives the same file";
}

TEST_F(PlayerTeamMateTest, ActionAndTeamMateStatesOutOfRangeAreRefused) {
  CEntity* mate = list->GetByID(0);
  auto* team = new CTeamMateBehavior(hero);
  Behaviors(mate)->SetBehavior(team);
  Behaviors(mate)->SetAsDefault();
  auto* action = new CActionBehavior(list->GetByID(1), "open", "");
  Behaviors(mate)->SetBehaviorInstant(action);
  const std::string good = SavedEntities(*list);
  // Pass 0 saves a team-mate state of 6, pass 1 an action state of 4. Each pass spoils one field
  // only, so a refusal can be put down to that field.
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    if (which == 0)
      team->state = 6;
    else
      action->state = 4;
    const std::string bad = SavedEntities(*list);
    // Both states go back to 0 before the load: the live entities are then sound again, and the
    // last comparison with the good file can hold.
    team->state = 0;
    action->state = 0;
    EXPECT_FALSE(LoadEntities(*list, bad, "l03/bad.emsav"));
    // Rows add up over the passes: at least 1 after the first and at least 2 after the second.
    EXPECT_GE(LogRows("l03/bad.emsav"), size_t(which + 1)) << "a row names the file";
    // The same pointer, not just an equal behaviour: a refused load must not rebuild the entities.
    // The second pass depends on this, as it writes through team and action again.
    EXPECT_EQ(Behaviors(list->GetByID(0))->GetCurrent(), action) << "the entities stay as they were";
  }
  EXPECT_EQ(SavedEntities(*list), good);
}

}  // namespace

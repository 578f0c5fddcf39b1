// The check, search, found-corpse and fear behaviours on plain persons (no
// level: no waypoint web, no animations): their state sequences, what they
// say, how they take newer requests and noises, when they end, and their
// records through a save and load.
#include "../entity_game/EntityFixture.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/BehaviorRequests.h"
#include "Entity/Behavior/CheckBehavior.h"
#include "Entity/Behavior/FearBehavior.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Behavior/SearchBehavior.h"
#include "Entity/Behavior/ToStayBehavior.h"
#include "Entity/Behavior/WanderBehavior.h"
#include "LUA/Control/EntityList.h"

namespace {

class InvestigationTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    RegisterStartupBehaviors();
    MakePerson(0, "models/guard.msh");
    MakePerson(1, "models/guard.msh");
    MakePerson(2, "models/hero.msh", 10, true, true);
    list = std::make_unique<EntityList>(3);
    list->Attach(PersonTable);
    owner = list->GetByID(0);
    other = list->GetByID(1);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(list->GetPlayer(), nullptr);
    owner->SetPosition(D3DXVECTOR3(0, 0, 0));
    owner->hostilityGroup = 1;
    other->hostilityGroup = 2;
    GetStepTime()->now = 0.0f;
    GetEventQueue()->Clear();
  }
  void TearDown() override {
    GetEventQueue()->Clear();
    list.reset();
    EntityTest::TearDown();
  }
  // The phrases queued for speakers since the last call, then cleared.
  std::vector<std::string> Said() {
    std::vector<std::string> out;
    GetEventQueue()->ForEach([&](const CEvent& e) {
      if (e.type == kEventSpeaker) out.push_back(static_cast<const CSpeakerEvent&>(e).phrase.name);
    });
    GetEventQueue()->Clear();
    return out;
  }
  size_t Queued(int type) {
    size_t n = 0;
    GetEventQueue()->ForEach([&](const CEvent& e) { n += e.type == type ? 1 : 0; });
    return n;
  }
  void SetRpg(const char* key, float value) {
    for (CVar& p : owner->Ability<CRpgAb>(kRpgSlot)->params)
      if (p.name == key) p.SetFloat(value);
  }
  // A walk that ends at its first update (there is no web to plan over).
  static CMoveBehavior* EndingWalk() { return new CMoveBehavior(D3DXVECTOR3(5000, 0, 0), std::string()); }
  // A noise of `type` at x (engine units), radius 50, made by the other person.
  static void Noise(CSoundEvent& e, float x) {
    const float at[3] = {x, 0, 0};
    e.SetSource(at, 50.0f);
    e.sender = 1;
  }

  std::unique_ptr<EntityList> list;
  CEntity* owner = nullptr;
  CEntity* other = nullptr;
};

// The approach walk ends and the person has no search animation: it says
// "SearchTarget" once, takes the battle stance, says "NothingFound" and the
// check ends (it used to stay in the walk's state and say "SearchTarget"
// at every update without end).
TEST_F(InvestigationTest, TheCheckEndsAfterItsWalkWithoutASearchAnimation) {
  for (const int walkState : {CCheckBehavior::APPROACH, CCheckBehavior::GO_SEARCH}) {
    SCOPED_TRACE(walkState);
    owner->Ability<CRpgAb>(kRpgSlot)->battle = false;
    CCheckBehavior check(D3DXVECTOR3(800, 0, 0));
    check.Attach(owner);
    check.state = walkState;
    check.move = EndingWalk();
    check.move->Attach(owner);
    std::vector<std::string> said;
    int updates = 0;
    bool finished = false;
    while (!finished && updates < 10) {
      finished = check.Update();
      ++updates;
      for (const std::string& s : Said()) said.push_back(s);
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(updates, 2) << "the walk ends, then the stance change";
    EXPECT_EQ(said, (std::vector<std::string>{"searchtarget", "nothingfound"}));
    EXPECT_TRUE(owner->Ability<CRpgAb>(kRpgSlot)->battle) << "in the battle stance";
  }
  // Without any node to walk to, the search starts where the person stands
  // and the check ends the same way (the stance needs no animation here).
  owner->Ability<CRpgAb>(kRpgSlot)->battle = false;
  CCheckBehavior check(D3DXVECTOR3(800, 0, 0));
  check.Attach(owner);
  EXPECT_TRUE(check.Update());
  EXPECT_EQ(check.move, nullptr);
  EXPECT_TRUE(owner->Ability<CRpgAb>(kRpgSlot)->battle);
  EXPECT_EQ(Said(), (std::vector<std::string>{"searchtarget", "nothingfound"}));
}

// Noises heard while checking: during a walk they move the point at most
// once every 2 seconds; during the animations they only move the point;
// dangerous noises and noises out of hearing are not the check's.
TEST_F(InvestigationTest, NoisesMoveTheCheckPointAtMostEveryTwoSeconds) {
  struct Case {
    const char* what;
    int32_t state;
    float at;     // game time of the noise
    int type;     // sound or dangerous
    float x;      // where (hearing reaches 2000 + 50)
    bool moved;
  };
  const Case cases[] = {
      {"walking, too soon", CCheckBehavior::APPROACH, 1.0f, kEventSound, 600, false},
      {"walking, 2 s on", CCheckBehavior::GO_SEARCH, 2.5f, kEventSound, 600, true},
      {"searching", CCheckBehavior::SEARCH, 0.5f, kEventSound, 600, true},
      {"nothing found", CCheckBehavior::NOTHING_FOUND, 0.5f, kEventSound, 600, true},
      {"taking the stance", CCheckBehavior::TO_STAY, 5.0f, kEventSound, 600, false},
      {"a dangerous noise", CCheckBehavior::SEARCH, 0.5f, kEventDangerous, 600, false},
      {"out of hearing", CCheckBehavior::SEARCH, 0.5f, kEventSound, 2100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetStepTime()->now = 0.0f;
    CCheckBehavior check(D3DXVECTOR3(100, 0, 0));
    check.Attach(owner);
    check.state = c.state;
    GetStepTime()->now = c.at;
    CSoundEvent sound;
    CDangerousEvent danger;
    CSoundEvent& e = c.type == kEventSound ? sound : danger;
    Noise(e, c.x);
    EXPECT_FALSE(check.HandleEvent(e)) << "the check never consumes an event";
    EXPECT_EQ(check.checkPoint.x, c.moved ? c.x : 100.0f);
    GetEventQueue()->Clear();
  }
  // Noises every step of a walk: the first after 2 s re-plans, the next one
  // right after it does not.
  GetStepTime()->now = 0.0f;
  CCheckBehavior check(D3DXVECTOR3(100, 0, 0));
  check.Attach(owner);
  check.state = CCheckBehavior::APPROACH;
  GetStepTime()->now = 2.1f;
  CSoundEvent first;
  Noise(first, 700);
  check.HandleEvent(first);
  EXPECT_EQ(check.checkPoint.x, 700.0f);
  check.state = CCheckBehavior::APPROACH;
  CSoundEvent second;
  Noise(second, 900);
  check.HandleEvent(second);
  EXPECT_EQ(check.checkPoint.x, 700.0f) << "less than 2 s after the last re-plan";
}

// The search: the weapon is drawn, there is no node to walk to, so it
// wanders around the point; a second noise starts a new walk (here: a new
// wander); during a walk a newer request only re-targets it, and arrival
// says "SEARCHTARGET" once.
TEST_F(InvestigationTest, TheSearchDrawsTheWeaponWalksSaysItsPhraseAndWanders) {
  SetRpg("Rpg::NPC_WanderTime", 0.0f);
  auto* ab = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  auto* search = new CSearchBehavior(D3DXVECTOR3(300, 0, 0));
  ab->SetBehaviorInstant(search);
  EXPECT_FALSE(search->Update());
  EXPECT_EQ(search->state, CSearchBehavior::kDrawWeapon);
  ASSERT_NE(search->toBattle, nullptr);
  EXPECT_EQ(search->toBattle->targetBattle, 1);
  EXPECT_FALSE(search->Update());
  EXPECT_TRUE(owner->Ability<CRpgAb>(kRpgSlot)->battle);
  EXPECT_EQ(search->state, CSearchBehavior::kWander) << "no node near the point";
  ASSERT_NE(search->wander, nullptr);
  EXPECT_EQ(search->wander->centre, D3DXVECTOR3(300, 0, 0));
  EXPECT_TRUE(Said().empty()) << "no phrase without a walk";

  // A newer request while wandering: a new walk (no node: a new wander).
  search->wander->state = CWanderBehavior::kMove;
  ab->SetBehavior(new CSearchBehavior(D3DXVECTOR3(-400, 0, 0)));
  EXPECT_EQ(ab->GetCurrent(), search) << "absorbed";
  EXPECT_EQ(search->searchPoint, D3DXVECTOR3(-400, 0, 0));
  EXPECT_EQ(search->wander->state, CWanderBehavior::kNothing) << "a new wander";
  EXPECT_EQ(search->wander->centre, D3DXVECTOR3(-400, 0, 0));

  // A newer request while walking re-targets the walk: no weapon change, no phrase.
  search->state = CSearchBehavior::kWalk;
  search->move = new CMoveBehavior(D3DXVECTOR3(-400, 0, 0), std::string());
  search->move->Attach(owner);
  CMoveBehavior* walk = search->move;
  ab->SetBehavior(new CSearchBehavior(D3DXVECTOR3(900, 0, 0)));
  EXPECT_EQ(search->move, walk);
  EXPECT_EQ(walk->targetPoint, D3DXVECTOR3(900, 0, 0));
  EXPECT_EQ(walk->tolerance, 200.0f);
  EXPECT_EQ(search->state, CSearchBehavior::kWalk);
  EXPECT_TRUE(Said().empty());

  // The walk ends: the phrase once, no search animation, so it wanders; the
  // wander's time is up at once and the search ends with it.
  EXPECT_FALSE(search->Update());
  EXPECT_EQ(search->state, CSearchBehavior::kWander);
  EXPECT_EQ(Said(), std::vector<std::string>{"searchtarget"});
  EXPECT_TRUE(search->Update());
}

// The found-corpse behaviour: the weapon is drawn, there is no node, so it
// turns to the body where it stands; the wander event goes out before the
// distance test; a body within 300 units gets the animation, a farther one
// a wander around it at once.
TEST_F(InvestigationTest, AFoundCorpseAlertsTheOthersAndIsLookedAtOrWanderedAround) {
  struct Case {
    float distance;
    uint32_t state;
    bool finished;
  };
  for (const Case& c : {Case{250.0f, CFoundCorpseBehavior::PLAY, false}, Case{350.0f, CFoundCorpseBehavior::WANDER, true}}) {
    SCOPED_TRACE(c.distance);
    auto* ab = owner->Ability<CBehaviorAb>(kBehaviorSlot);
    ab->ClearNextBehavior();
    auto* found = new CFoundCorpseBehavior(D3DXVECTOR3(0, 0, c.distance));
    ab->SetBehaviorInstant(found);
    EXPECT_EQ(found->state, CFoundCorpseBehavior::NOTHING);
    EXPECT_FALSE(found->Update());
    EXPECT_EQ(found->state, CFoundCorpseBehavior::TOBT);
    GetEventQueue()->Clear();
    EXPECT_EQ(found->Update(), c.finished);
    EXPECT_EQ(found->state, c.state);
    EXPECT_EQ(found->move, nullptr) << "no node: no walk";
    ASSERT_EQ(Queued(kEventWander), 1u);
    GetEventQueue()->ForEach([&](const CEvent& e) {
      if (e.type != kEventWander) return;
      EXPECT_EQ(e.sender, 0);
      EXPECT_EQ(e.target, -1) << "every entity around";
      EXPECT_EQ(static_cast<const CWanderEvent&>(e).radius, 2000.0f);
    });
    const CBehavior* next = ab->GetNext();
    if (c.finished) {
      ASSERT_NE(next, nullptr);
      EXPECT_EQ(next->typeId, 11);
      EXPECT_EQ(static_cast<const CWanderBehavior*>(next)->centre, D3DXVECTOR3(0, 0, c.distance));
    } else {
      EXPECT_EQ(next, nullptr);
    }
    GetEventQueue()->Clear();
  }
}

// Fear: without an entity the player is feared; without a hiding place the
// person cowers where it stands, saying "Fear"; a noise while cowering sends
// it running (saying it again), one while running does not; the fear lasts
// while the feared entity is perceived and ends 10 s after it was last.
TEST_F(InvestigationTest, FearCowersRunsOnANoiseAndEndsTenSecondsAfterTheFearedIsLastSeen) {
  CFearBehavior fear(nullptr);
  fear.Attach(owner);
  EXPECT_FALSE(fear.Update());
  EXPECT_EQ(fear.feared, list->GetPlayer());
  EXPECT_EQ(fear.fearedIsPlayer, 1);
  EXPECT_EQ(fear.state, CFearBehavior::kCowering) << "no hiding place";
  EXPECT_EQ(Said(), (std::vector<std::string>{"fear", "fear"})) << "the flight's phrase, then the cowering's";

  CDangerousEvent shot;
  Noise(shot, 900);
  EXPECT_TRUE(fear.HandleEvent(shot));
  EXPECT_EQ(Said(), (std::vector<std::string>{"fear", "fear"}));
  fear.state = CFearBehavior::kFleeing;
  EXPECT_FALSE(fear.HandleEvent(shot)) << "ignored while running";
  fear.state = CFearBehavior::kCowering;
  CDangerousEvent far;
  Noise(far, 2100);
  EXPECT_FALSE(fear.HandleEvent(far)) << "out of hearing";
  CPingEvent ping;
  EXPECT_FALSE(fear.HandleEvent(ping));
  GetEventQueue()->Clear();

  // Perceived at 5 s: the fear lasts until 15 s.
  auto* perception = owner->Ability<CPerceptionAb>(kPerceptionSlot);
  GetStepTime()->now = 5.0f;
  perception->perceived = {{list->GetPlayer()}};
  EXPECT_FALSE(fear.Update());
  perception->perceived.clear();
  GetStepTime()->now = 14.9f;
  EXPECT_FALSE(fear.Update());
  GetStepTime()->now = 15.1f;
  EXPECT_TRUE(fear.Update());

  // A fear of another entity keeps it.
  CFearBehavior ofOther(other);
  ofOther.Attach(owner);
  ofOther.Update();
  EXPECT_EQ(ofOther.feared, other);
  EXPECT_EQ(ofOther.fearedID, 1);
  EXPECT_EQ(ofOther.fearedIsPlayer, 0);
}

// Requests by name and records: the four behaviours are made from their
// requests and their records come back through a save and load with their
// states, points, timers, sub-behaviours and the feared entity.
TEST_F(InvestigationTest, RequestsAndRecordsOfTheFourBehaviours) {
  BehaviorRequest at;
  at.point = D3DXVECTOR3(10, 20, 30);
  BehaviorRequest against;
  against.target = other;
  const struct {
    const char* name;
    const BehaviorRequest& request;
    int type;
  } requests[] = {{"Search", at, 7}, {"Check", at, 12}, {"FoundCorpse", at, 28}, {"Fear", against, 16}};
  for (const auto& r : requests) {
    std::unique_ptr<CBehavior> made(MakeRequestedBehavior(r.name, r.request));
    ASSERT_NE(made, nullptr) << r.name;
    EXPECT_EQ(made->typeId, r.type) << r.name;
  }

  // Each behaviour as the current one of a person, with sub-behaviours.
  auto* check = new CCheckBehavior(D3DXVECTOR3(1, 2, 3));
  check->state = CCheckBehavior::TO_STAY;
  check->stanceChange = new CToStayBehavior(true);
  check->move = new CMoveBehavior(D3DXVECTOR3(4, 5, 6), std::string());
  auto* fear = new CFearBehavior(other);
  fear->state = CFearBehavior::kFleeing;
  fear->move = new CMoveBehavior(D3DXVECTOR3(7, 8, 9), std::string());
  owner->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(check);
  other->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(fear);
  const std::string saved = SavedEntities(*list);
  ASSERT_TRUE(LoadEntities(*list, saved, "investigation.emsav"));
  const auto* loadedCheck =
      dynamic_cast<const CCheckBehavior*>(list->GetByID(0)->Ability<CBehaviorAb>(kBehaviorSlot)->GetCurrent());
  ASSERT_NE(loadedCheck, nullptr);
  EXPECT_EQ(loadedCheck->state, CCheckBehavior::TO_STAY);
  EXPECT_EQ(loadedCheck->checkPoint, D3DXVECTOR3(1, 2, 3));
  ASSERT_NE(loadedCheck->move, nullptr);
  EXPECT_EQ(loadedCheck->move->targetPoint, D3DXVECTOR3(4, 5, 6));
  ASSERT_NE(loadedCheck->stanceChange, nullptr);
  EXPECT_EQ(loadedCheck->stanceChange->targetBattle, 1);
  const auto* loadedFear =
      dynamic_cast<const CFearBehavior*>(list->GetByID(1)->Ability<CBehaviorAb>(kBehaviorSlot)->GetCurrent());
  ASSERT_NE(loadedFear, nullptr);
  EXPECT_EQ(loadedFear->state, CFearBehavior::kFleeing);
  EXPECT_EQ(loadedFear->feared, list->GetByID(1));
  EXPECT_EQ(loadedFear->calmDown.duration, 10.0f);
  ASSERT_NE(loadedFear->move, nullptr);
  EXPECT_EQ(loadedFear->move->owner, list->GetByID(1));

  auto* search = new CSearchBehavior(D3DXVECTOR3(-5, 0, 5));
  search->state = CSearchBehavior::kWander;
  search->wander = new CWanderBehavior(D3DXVECTOR3(-5, 0, 5));
  search->toBattle = new CToStayBehavior(true);
  auto* found = new CFoundCorpseBehavior(D3DXVECTOR3(40, 0, -40));
  found->toBattle = new CToStayBehavior(true);
  list->GetByID(0)->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(search);
  list->GetByID(1)->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(found);
  found->state = CFoundCorpseBehavior::LOOKAT;
  const std::string again = SavedEntities(*list);
  ASSERT_TRUE(LoadEntities(*list, again, "investigation.emsav"));
  const auto* loadedSearch =
      dynamic_cast<const CSearchBehavior*>(list->GetByID(0)->Ability<CBehaviorAb>(kBehaviorSlot)->GetCurrent());
  ASSERT_NE(loadedSearch, nullptr);
  EXPECT_EQ(loadedSearch->state, CSearchBehavior::kWander);
  EXPECT_EQ(loadedSearch->searchPoint, D3DXVECTOR3(-5, 0, 5));
  ASSERT_NE(loadedSearch->wander, nullptr);
  EXPECT_EQ(loadedSearch->wander->centre, D3DXVECTOR3(-5, 0, 5));
  EXPECT_NE(loadedSearch->toBattle, nullptr);
  EXPECT_EQ(loadedSearch->move, nullptr);
  const auto* loadedFound =
      dynamic_cast<const CFoundCorpseBehavior*>(list->GetByID(1)->Ability<CBehaviorAb>(kBehaviorSlot)->GetCurrent());
  ASSERT_NE(loadedFound, nullptr);
  EXPECT_EQ(loadedFound->state, CFoundCorpseBehavior::LOOKAT);
  EXPECT_EQ(loadedFound->corpsePosition, D3DXVECTOR3(40, 0, -40));
  EXPECT_NE(loadedFound->toBattle, nullptr);
  EXPECT_EQ(loadedFound->lookAt, nullptr);
}

}  // namespace

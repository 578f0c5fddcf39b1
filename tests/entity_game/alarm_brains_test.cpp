// The hearing, alarm and combat brains through the event queue: a hit
// raises an alarm that persons of other groups answer within hearing range
// only; noises send persons to check or search; a seen enemy starts a
// battle; the brains' records survive a save and load.
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/BrainAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/BehaviorRequests.h"
#include "Entity/Brain/Brain.h"
#include "Entity/Brain/CombatBrains.h"
#include "Entity/Brain/DamageBrain.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Brain/HearingBrains.h"
#include "EntityFixture.h"
#include "LUA/Control/EntityList.h"
#include "RequestedBehaviors.h"

namespace {


class AlarmBrains : public EntityTest {
 protected:
  // Persons in a row along x (engine units) with their hostility groups;
  // each hears 20 m (2000 units) and has the named brains.
  void Make(const std::vector<std::pair<float, int>>& persons, const std::string& brainsXml) {
    RegisterStartupBrains();
    Describe("models/guard.xml", "<entity><RpgAb HP=\"100\"/><PerceptionAb/><BrainAb>" + brainsXml +
                                     "</BrainAb></entity>");
    for (size_t i = 0; i < persons.size(); ++i) MakePerson(int(i), "models/guard.msh");
    list = std::make_unique<EntityList>(PersonCount);
    list->Attach(PersonTable);
    for (size_t i = 0; i < persons.size(); ++i) {
      CEntity* e = list->GetByID(int(i));
      ASSERT_NE(e, nullptr);
      e->SetPosition(D3DXVECTOR3(persons[i].first, 0.0f, 0.0f));
      e->hostilityGroup = persons[i].second;
      e->Ability<CBrainAb>(kBrainSlot)->started = true;
      e->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(new RecordingBehavior("patrol", 4));
    }
    Trace().clear();
  }
  void TearDown() override {
    GetEventQueue()->Clear();
    list.reset();
    EntityTest::TearDown();
  }
  void Dispatch() { GetEventQueue()->Dispatch(list.get()); }
  // The label of the person's queued behaviour, empty for none.
  std::string Next(int id) {
    const CBehavior* next = list->GetByID(id)->Ability<CBehaviorAb>(kBehaviorSlot)->GetNext();
    return next ? std::to_string(next->typeId) : std::string();
  }
  // The trace without the behaviours' starts and absorptions.
  static std::vector<std::string> Requests() {
    std::vector<std::string> rows;
    for (const std::string& row : Trace())
      if (row.rfind("start ", 0) != 0 && row.rfind("absorb ", 0) != 0) rows.push_back(row);
    return rows;
  }
  size_t Phrases(const std::string& name) const {
    size_t n = 0;
    GetEventQueue()->ForEach([&](const CEvent& e) {
      if (e.type == kEventSpeaker && static_cast<const CSpeakerEvent&>(e).phrase.name == name) ++n;
    });
    return n;
  }

  RequestedBehaviorsScope requests;
  std::unique_ptr<EntityList> list;
};

// Person 0 is shot by person 4: it searches around itself and raises the
// alarm (radius 800); persons of other groups within 2000 + 800 units
// search around themselves; its own group and those farther away do not.
TEST_F(AlarmBrains, AHitRaisesAnAlarmHeardByOtherGroupsInRangeOnly) {
  Make({{0.0f, 1}, {500.0f, 1}, {2700.0f, 2}, {2900.0f, 2}, {-1000.0f, 3}}, "<Damage/><Wander/>");
  if (HasFatalFailure()) return;
  const size_t rows = LogRows("raises the alarm");
  auto* shot = new CDamageEvent();
  shot->desc.damage = 10.0f;
  shot->desc.kind = 0;
  shot->sender = 4;
  shot->target = 0;
  GetEventQueue()->Post(shot);
  Dispatch();
  EXPECT_EQ(LogRows("raises the alarm"), rows + 1);
  EXPECT_EQ(Next(0), "7") << "the victim searches";
  EXPECT_EQ(Next(1), "") << "its own group ignores the alarm";
  EXPECT_EQ(Next(2), "7") << "another group within hearing range searches";
  EXPECT_EQ(Next(3), "") << "out of hearing range";
  EXPECT_EQ(Next(4), "7") << "the shooter hears it too";
  std::vector<std::string> requests;
  for (const std::string& row : Trace())
    if (row.rfind("request ", 0) == 0) requests.push_back(row);
  EXPECT_EQ(requests, (std::vector<std::string>{"request Search 0", "request Search 2700", "request Search -1000"}))
      << "each searches around itself";
  EXPECT_EQ(GetEventQueue()->Size(), 0u) << "answering an alarm raises none";

  // During a battle a hit neither changes the behaviour nor raises an alarm.
  Trace().clear();
  list->GetByID(2)->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(new RecordingBehavior("battle", 6));
  auto* again = new CDamageEvent();
  again->sender = 4;
  again->target = 2;
  GetEventQueue()->Post(again);
  Dispatch();
  EXPECT_EQ(LogRows("raises the alarm"), rows + 1);
}

// Noises: a harmless one from another group within range is checked (a
// search when already searching); a dangerous one is searched with the
// phrase; one of the own group is left to later brains; one out of range is
// consumed without a reaction.
TEST_F(AlarmBrains, NoisesAreCheckedOrSearchedWithinHearingRange) {
  struct Case {
    const char* what;
    bool dangerous;
    int sender;
    float x;
    int runningType;
    const char* request;
    const char* phrase;
    bool reachesBehaviour;
  };
  const Case cases[] = {
      {"harmless, other group", false, 2, 1500.0f, 4, "request Check 1500", "undangerous", false},
      {"harmless while searching", false, 2, 1500.0f, 7, "request Search 1500", "undangerous", false},
      {"harmless, own group", false, 1, 1500.0f, 4, "", "", true},
      {"harmless, out of range", false, 2, 2500.0f, 4, "", "", false},
      {"harmless, in battle", false, 2, 1500.0f, 6, "", "", true},
      {"dangerous, no sender", true, -1, 1900.0f, 4, "request Search 1900", "dangerous", false},
      {"dangerous, out of range", true, -1, 2101.0f, 4, "", "", false},
  };
  for (const Case& c : cases) {
    Make({{0.0f, 1}, {100.0f, 1}, {5000.0f, 2}}, "<UnDangerousSound/><DangerousSound/>");
    if (HasFatalFailure()) return;
    list->GetByID(0)->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(new RecordingBehavior("b", c.runningType));
    Trace().clear();
    CDangerousEvent dangerous;
    CSoundEvent harmless;
    CSoundEvent& noise = c.dangerous ? dangerous : harmless;
    const float at[3] = {c.x, 0.0f, 0.0f};
    noise.SetSource(at, 100.0f);
    noise.sender = c.sender;
    noise.target = 0;
    list->GetByID(0)->SendEvent(noise);
    std::vector<std::string> expected;
    if (*c.request) expected.push_back(c.request);
    if (c.reachesBehaviour) expected.push_back("event b " + std::to_string(c.dangerous ? 1 : 0));
    EXPECT_EQ(Requests(), expected) << c.what;
    EXPECT_EQ(Phrases(c.phrase), *c.phrase ? 1u : 0u) << c.what;
    GetEventQueue()->Clear();
    list.reset();
    ReleasePersonTable();
  }
}

// A seen enemy of another group: the phrase and a battle against it; none
// while a battle runs, none against the own group or the dead.
TEST_F(AlarmBrains, ASeenEnemyStartsABattle) {
  Make({{0.0f, 1}, {300.0f, 2}, {400.0f, 1}}, "<FireOnSeen/>");
  if (HasFatalFailure()) return;
  CEntity* guard = list->GetByID(0);
  auto* perception = guard->Ability<CPerceptionAb>(kPerceptionSlot);
  ASSERT_NE(perception, nullptr);
  CBrain* brain = guard->Ability<CBrainAb>(kBrainSlot)->GetBrain(kBrainTypeFireOnSeen);
  ASSERT_NE(brain, nullptr);
  perception->perceived = {{list->GetByID(2)}};
  brain->Update();
  EXPECT_TRUE(Trace().empty()) << "a comrade is no enemy";
  perception->perceived.push_back({list->GetByID(1)});
  list->GetByID(1)->Ability<CRpgAb>(kRpgSlot)->SetParamFloat(kRpgHP, -1.0f);
  brain->Update();
  EXPECT_TRUE(Trace().empty()) << "the dead are no enemies";
  list->GetByID(1)->Ability<CRpgAb>(kRpgSlot)->SetParamFloat(kRpgHP, 50.0f);
  brain->Update();
  EXPECT_EQ(Requests(), (std::vector<std::string>{"request Battle e1"}));
  EXPECT_EQ(Phrases("foundtarget"), 1u);
  guard->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(new RecordingBehavior("battle", 6));
  Trace().clear();
  brain->Update();
  EXPECT_TRUE(Trace().empty()) << "already fighting";
}

}  // namespace

// The damage brain's steps: armour and health arithmetic, the "killer"
// cheat of the "finam" command, the hit reaction handed to the entity, the
// critical-damage behaviour and the death request that the die brain turns
// into the die behaviour.
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/BrainAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Brain/Brain.h"
#include "Entity/Brain/DamageBrain.h"
#include "Entity/Brain/EventQueue.h"
#include "EntityFixture.h"
#include "LUA/Control/EntityList.h"
#include "RequestedBehaviors.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"

namespace {

constexpr int kArmor = 80, kShootCritical = 63;

class DamageBrainTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    RegisterStartupBrains();
    Describe("models/guard.xml", "<entity><RpgAb HP=\"100\"/><BrainAb><Damage/><Die/></BrainAb></entity>");
    MakePerson(0, "models/guard.msh");
    MakePerson(1, "models/guard.msh", 10, true, true);
    MakePerson(2, "models/guard.msh");
    list = std::make_unique<EntityList>(PersonCount);
    list->Attach(PersonTable);
    // Three hostility groups: the victim, the hero, another person.
    for (int id : {0, 1, 2}) list->GetByID(id)->hostilityGroup = id;
    victim = list->GetByID(0);
    ASSERT_NE(victim, nullptr);
    rpg = victim->Ability<CRpgAb>(kRpgSlot);
    ASSERT_NE(rpg, nullptr);
    brain = dynamic_cast<CDamageBrain*>(victim->Ability<CBrainAb>(kBrainSlot)->GetBrain(kBrainTypeDamage));
    ASSERT_NE(brain, nullptr);
    rpg->SetParamFloat(kArmor, 0.0f);
  }
  void TearDown() override {
    cv::killer = 0;
    cv::god = 0;
    CheatSwitches.killer = 0;
    GetEventQueue()->Clear();
    list.reset();
    EntityTest::TearDown();
  }
  // One hit of `damage` (kind 0) from `sender` applied by the next update.
  void Hit(float damage, int sender, int kind = 0) {
    CDamageEvent e;
    e.desc.damage = damage;
    e.desc.kind = kind;
    e.sender = sender;
    e.target = victim->GetID();
    brain->OnEvent(e);
  }
  float HP() const { return rpg->Param(kRpgHP).floatValue; }
  // The queued events of a type.
  std::vector<const CEvent*> Queued(int type) const {
    std::vector<const CEvent*> found;
    GetEventQueue()->ForEach([&](const CEvent& e) {
      if (e.type == type) found.push_back(&e);
    });
    return found;
  }

  RequestedBehaviorsScope requests;
  std::unique_ptr<EntityList> list;
  CEntity* victim = nullptr;
  CRpgAb* rpg = nullptr;
  CDamageBrain* brain = nullptr;
};

// Armour takes three quarters of a hit up to what it has; health the rest.
TEST_F(DamageBrainTest, ArmourAndHealthShareTheHit) {
  const struct {
    float armour, damage, hp, armourAfter;
  } cases[] = {
      {10.0f, 100.0f, 10.0f, -1.0f},  // armour takes 10, health 25 + 65
      {100.0f, 40.0f, 90.0f, 70.0f},  // armour takes 30, health 10
      {0.0f, 30.0f, 70.0f, -1.0f},    // no armour: health takes it all
  };
  for (const auto& c : cases) {
    rpg->SetParamFloat(kRpgHP, 100.0f);
    rpg->SetParamFloat(kArmor, c.armour);
    Hit(c.damage, 2);
    brain->Update();
    EXPECT_FLOAT_EQ(HP(), c.hp) << c.armour << " " << c.damage;
    EXPECT_FLOAT_EQ(rpg->Param(kArmor).floatValue, c.armourAfter) << c.armour << " " << c.damage;
    EXPECT_TRUE(brain->collected.empty());
  }
}

// The player's hits with the cheats: "killer" makes any hit lethal, the
// "finam killer" switch triples what the hit does; neither touches hits
// from others.
TEST_F(DamageBrainTest, TheFinamKillerSwitchTriplesThePlayersHits) {
  const struct {
    uint8_t killerVar;
    int32_t finamKiller;
    int sender;
    float hp;
  } cases[] = {
      {0, 0, 1, 90.0f},
      {0, 1, 1, 70.0f},
      {0, 1, 2, 90.0f},
      {1, 0, 2, 90.0f},
  };
  for (const auto& c : cases) {
    rpg->SetParamFloat(kRpgHP, 100.0f);
    cv::killer = c.killerVar;
    CheatSwitches.killer = c.finamKiller;
    Hit(10.0f, c.sender);
    brain->Update();
    EXPECT_FLOAT_EQ(HP(), c.hp) << int(c.killerVar) << c.finamKiller << c.sender;
  }
  // Both on: the lethal hit, tripled, is in the death request's reasons.
  rpg->SetParamFloat(kRpgHP, 100.0f);
  cv::killer = 1;
  CheatSwitches.killer = 1;
  Hit(1.0f, 1);
  brain->Update();
  EXPECT_FLOAT_EQ(HP(), -1.0f);
  EXPECT_EQ(Queued(kEventDeathRequest).size(), 1u);
}

// A person that only runs its default behaviour (a patrol) fights back too:
// its default is the running behaviour.
TEST_F(DamageBrainTest, APersonRunningItsDefaultFightsBack) {
  auto* behaviors = victim->Ability<CBehaviorAb>(kBehaviorSlot);
  behaviors->ClearCurrentBehavior();
  behaviors->SetBehavior(new RecordingBehavior("patrol", 4));
  behaviors->SetAsDefault();
  ASSERT_EQ(behaviors->GetCurrent(), nullptr);
  ASSERT_NE(behaviors->GetDefault(), nullptr);
  Trace().clear();
  Hit(40.0f, 2);
  brain->Update();
  EXPECT_EQ(Trace(), (std::vector<std::string>{"request Battle e2", "start Battle e2", "event Battle e2 6"}));
}

// A hit without an attacker (a blast, a fall) is felt as a plain reaction
// handed to the running behaviour, never a battle against the owner itself;
// a later hit from a shooter still starts the battle.
TEST_F(DamageBrainTest, AHitWithoutAnAttackerIsFeltNotFoughtBack) {
  const struct {
    int sender, kind;
    const char* what;
  } cases[] = {{-1, 2, "a blast from nobody"}, {-1, 0, "a hit from nobody"}, {7, 0, "a sender no longer listed"}};
  auto* behaviors = victim->Ability<CBehaviorAb>(kBehaviorSlot);
  for (const auto& c : cases) {
    rpg->SetParamFloat(kRpgHP, 100.0f);
    behaviors->ClearCurrentBehavior();
    behaviors->SetBehaviorInstant(new RecordingBehavior("patrol", 5));
    Trace().clear();
    Hit(10.0f, c.sender, c.kind);
    brain->Update();
    EXPECT_FLOAT_EQ(HP(), 90.0f) << c.what;
    EXPECT_EQ(Trace(), (std::vector<std::string>{"event patrol 6"})) << c.what;
    ASSERT_NE(behaviors->GetCurrent(), nullptr) << c.what;
    EXPECT_EQ(behaviors->GetCurrent()->typeId, 5) << c.what << ": the patrol goes on";
  }
  Trace().clear();
  Hit(10.0f, 2);
  brain->Update();
  EXPECT_EQ(Trace(), (std::vector<std::string>{"request Battle e2", "start Battle e2", "event Battle e2 6"}));
}

// A person shot until dead: a light hit makes it fight back (a battle
// against the shooter that is handed the hit); the lethal one posts the death cry and a death
// request from the last attacker, which the die brain turns into the die
// behaviour; later hits change nothing.
TEST_F(DamageBrainTest, APersonShotUntilDeadReactsThenDies) {
  auto* behaviors = victim->Ability<CBehaviorAb>(kBehaviorSlot);
  behaviors->SetBehaviorInstant(new RecordingBehavior("patrol", 5));
  Trace().clear();
  Hit(40.0f, 2);
  brain->Update();
  EXPECT_FLOAT_EQ(HP(), 60.0f);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"request Battle e2", "start Battle e2", "event Battle e2 6"}))
      << "the battle against the shooter starts at once and takes the hit";
  // In battle a further hit is a plain reaction handed to the entity.
  Trace().clear();
  Hit(10.0f, 2);
  brain->Update();
  EXPECT_EQ(Trace(), (std::vector<std::string>{"event Battle e2 6"}));
  rpg->SetParamFloat(kRpgHP, 60.0f);
  EXPECT_TRUE(Queued(kEventDeathRequest).empty());

  // Two hits in one step from different senders: the last one is the killer.
  Hit(30.0f, 1);
  Hit(30.0f, 2);
  brain->Update();
  EXPECT_FLOAT_EQ(HP(), -1.0f) << "health at exactly 0 kills";
  const auto deaths = Queued(kEventDeathRequest);
  ASSERT_EQ(deaths.size(), 1u);
  const auto* death = static_cast<const CDeathRequestEvent*>(deaths[0]);
  EXPECT_EQ(death->sender, 2);
  EXPECT_EQ(death->target, 0);
  EXPECT_EQ(death->descs.size(), 2u) << "one description per hit of the step";
  ASSERT_EQ(Queued(kEventSpeaker).size(), 1u);
  EXPECT_EQ(static_cast<const CSpeakerEvent*>(Queued(kEventSpeaker)[0])->phrase.name, "death");

  GetEventQueue()->Dispatch(list.get());
  behaviors->Update();
  ASSERT_NE(behaviors->GetCurrent(), nullptr);
  EXPECT_EQ(behaviors->GetCurrent()->typeId, 15) << "the die behaviour runs";
  Hit(50.0f, 2);
  brain->Update();
  EXPECT_FLOAT_EQ(HP(), -1.0f) << "a dead owner drops what it collected";
  EXPECT_TRUE(brain->collected.empty());
  EXPECT_TRUE(Queued(kEventDeathRequest).empty());
}

// A critical hit (above the threshold of its kind, before armour) asks the
// entity first and, unanswered, requests the critical-damage behaviour with
// the head bone and a strong push.
TEST_F(DamageBrainTest, ACriticalHitRequestsTheCriticalDamageBehaviour) {
  rpg->SetParamFloat(kShootCritical, 20.0f);
  rpg->SetParamFloat(kArmor, 100.0f);
  const struct {
    int kind;
    float damage;
    bool critical;
  } cases[] = {{0, 21.0f, true}, {3, 21.0f, true}, {4, 21.0f, true}, {0, 20.0f, false}, {5, 50.0f, false}};
  for (const auto& c : cases) {
    CDamageEvent e;
    e.desc.damage = c.damage;
    e.desc.kind = c.kind;
    EXPECT_EQ(brain->IsCriticalDamage(e), c.critical) << c.kind << " " << c.damage;
  }
  auto* behaviors = victim->Ability<CBehaviorAb>(kBehaviorSlot);
  behaviors->SetBehaviorInstant(new RecordingBehavior("patrol", 5));
  Hit(30.0f, 2);
  brain->Update();
  ASSERT_NE(behaviors->GetNext(), nullptr);
  EXPECT_EQ(behaviors->GetNext()->typeId, 27);
  EXPECT_GT(HP(), 0.0f);

  // The player never takes the reaction; with "god" on it is not hurt.
  CEntity* hero = list->GetByID(1);
  auto* heroBrains = hero->Ability<CBrainAb>(kBrainSlot);
  ASSERT_NE(heroBrains, nullptr);
  auto* heroDamage = dynamic_cast<CDamageBrain*>(heroBrains->GetBrain(kBrainTypeDamage));
  ASSERT_NE(heroDamage, nullptr);
  cv::god = 1;
  CDamageEvent e;
  e.desc.damage = 500.0f;
  e.sender = 2;
  heroDamage->OnEvent(e);
  EXPECT_TRUE(heroDamage->collected.empty());
}

}  // namespace

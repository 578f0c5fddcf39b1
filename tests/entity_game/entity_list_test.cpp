// The entity list: one entity per person of group 10, the active IDs and
// lookups, the player entity with the hero flag, clearing, and the step
// clock that restarts with a new list.
#include <cstdio>
#include <cstring>

#include "EntityFixture.h"
#include "core/ConsoleVars.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/control/EntityList.h"
#include "persons/PersonTable.h"
#include "world/LevelText.h"

TEST_F(EntityTest, OnlyPersonsOfGroupTenGetEntities) {
  MakePerson(0, "models/a.msh", 10);
  MakePerson(1, "models/b.msh", 3);
  MakePerson(2, "models/c.msh", 10);
  EntityList list(PersonCount);
  list.Attach(PersonTable);
  EXPECT_EQ(list.ActiveIDs(), (std::vector<int>{0, 2}));
  EXPECT_EQ(list.GetActiveCount(), 2u);
  EXPECT_EQ(list.GetByID(1), nullptr);
  ASSERT_NE(list.GetActive(1), nullptr);
  EXPECT_EQ(list.GetActive(1)->GetID(), 2);
  EXPECT_EQ(list.GetActive(2), nullptr);
  EXPECT_EQ(list.GetByID(-1), nullptr);
  EXPECT_EQ(list.GetByID(3), nullptr);
  EXPECT_EQ(list.GetByID(2)->GetList(), &list);
  // Placed where their persons stand, facing their heading.
  EXPECT_FLOAT_EQ(list.GetByID(2)->GetPosition().x, 200.0f);
  EXPECT_FLOAT_EQ(list.GetByID(2)->GetYaw(), 0.5f);
  EXPECT_EQ(list.GetPlayer(), nullptr);
  // A new attach replaces the entities of the same persons.
  CEntity* before = list.GetByID(0);
  list.Attach(PersonTable);
  EXPECT_NE(list.GetByID(0), nullptr);
  EXPECT_EQ(list.GetActiveCount(), 2u);
  (void)before;
}

TEST_F(EntityTest, ALevelWithoutEntitiesHasNoActiveIDs) {
  MakePerson(0, "models/a.msh", 3);
  EntityList list(PersonCount);
  list.Attach(PersonTable);
  EXPECT_EQ(list.GetActiveCount(), 0u);
  list.UpdateAbilities(0xFFFFFFFFu);
  EntityList empty(0);
  empty.Attach(PersonTable);
  EXPECT_EQ(empty.GetActiveCount(), 0u);
}

TEST_F(EntityTest, ThePlayerPersonBecomesThePlayerEntityWithTheHeroFlag) {
  MakePerson(0, "models/a.msh");
  MakePerson(1, "models/hero.msh", 10, true, true);
  EntityList list(PersonCount);
  list.Attach(PersonTable);
  ASSERT_NE(list.GetPlayer(), nullptr);
  EXPECT_EQ(list.GetPlayer(), list.GetByID(1));
  EXPECT_EQ(list.GetByID(1)->heroFlag, 1);
  EXPECT_EQ(list.GetByID(0)->heroFlag, 0);
  // Attaching again keeps the slot pointing at a living entity.
  list.Attach(PersonTable);
  EXPECT_EQ(list.GetPlayer(), list.GetByID(1));
  list.Clear();
  EXPECT_EQ(list.GetPlayer(), nullptr);
}

TEST_F(EntityTest, EntitiesFarFromThePlayerRest) {
  MakePerson(0, "models/hero.msh", 10, true, true);  // at x 0
  MakePerson(1, "models/a.msh");                     // at x 100
  MakePerson(2, "models/b.msh");                     // at x 200
  EntityList list(PersonCount);
  list.Attach(PersonTable);
  for (int id = 0; id < 3; ++id) list.GetByID(id)->SetAbility(kPerceptionSlot, new RecordingAbility(kPerceptionSlot));
  const float saved = cv::aidistance;
  cv::aidistance = 1.5f;  // 150 units
  list.UpdateAbilities(1u << kPerceptionSlot);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"e0:2", "e1:2"}));
  Trace().clear();
  cv::aidistance = saved;
  list.UpdateAbilities(1u << kPerceptionSlot);
  EXPECT_EQ(Trace().size(), 3u);
}

TEST_F(EntityTest, ClearEmptiesTheListAndTheEventQueue) {
  MakePerson(0, "models/a.msh");
  EntityList list(PersonCount);
  list.Attach(PersonTable);
  GetEventQueue()->Post(new CPingEvent());
  list.Clear();
  EXPECT_EQ(list.GetActiveCount(), 0u);
  EXPECT_EQ(list.GetByID(0), nullptr);
  EXPECT_EQ(GetEventQueue()->Size(), 0u);
}

TEST_F(EntityTest, QueuedEventsReachTheirTargetOrEveryEntity) {
  MakePerson(0, "models/a.msh");
  MakePerson(1, "models/b.msh");
  EntityList list(PersonCount);
  list.Attach(PersonTable);
  for (int id = 0; id < 2; ++id)
    list.GetByID(id)->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(
        new RecordingBehavior("b" + std::to_string(id), 5));
  Trace().clear();
  auto* targeted = new CQuestionEvent();
  targeted->target = 1;
  GetEventQueue()->Post(targeted);
  GetEventQueue()->Post(new CPingEvent());
  GetEventQueue()->Dispatch(&list);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"event b1 11", "event b0 9", "event b1 9"}));
  EXPECT_EQ(GetEventQueue()->Size(), 0u);
}

TEST_F(EntityTest, GameTimeRestartsWithANewList) {
  {
    EntityList list(0);
    GetStepTime()->now = 12.0f;
    GetStepTime()->previous = 11.0f;
  }
  EXPECT_EQ(GetStepTime()->now, 0.0f);
  EXPECT_EQ(GetStepTime()->previous, 0.0f);
}

// Attaching a level's entities applies each person's own settings file from
// the scene file's folder, named by the person's name in the scene: two
// persons of one model read two files, and the model's name is no file.
TEST_F(EntityTest, EachPersonReadsTheSettingsFileOfItsOwnName) {
  Describe("models/guard.xml", "<entity group=\"1\"/>");
  Describe("maps/l01/Guard1", "<entity group=\"5\"/>");
  Describe("maps/l01/sub/Guard2", "<entity group=\"7\"/>");
  Describe("maps/l01/guard", "<entity group=\"9\"/>");
  const char* names[] = {"Guard1", "sub/Guard2", "Guard3", "../l01/Guard1"};
  for (int i = 0; i < 4; ++i) {
    PersonRecord* p = MakePerson(i, "models/guard.msh");
    std::strncpy(p->sceneFile, names[i], sizeof p->sceneFile);
  }
  char saved[sizeof LevelSettings.sceneName];
  std::memcpy(saved, LevelSettings.sceneName, sizeof saved);
  std::snprintf(LevelSettings.sceneName, sizeof LevelSettings.sceneName, "%s", "maps/l01/l01.scn");
  EntityList list(PersonCount);
  list.Attach(PersonTable);
  std::memcpy(LevelSettings.sceneName, saved, sizeof saved);
  ASSERT_EQ(list.ActiveIDs(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(list.GetByID(0)->hostilityGroup, 5);
  EXPECT_EQ(list.GetByID(1)->hostilityGroup, 7) << "a name with a folder of the scene's folder";
  EXPECT_EQ(list.GetByID(2)->hostilityGroup, 1) << "no file of its own: the description stays";
  EXPECT_EQ(list.GetByID(3)->hostilityGroup, 1) << "a name that leaves the folder is not read";
  EXPECT_EQ(LogRows("../l01/Guard1"), 1u);
}

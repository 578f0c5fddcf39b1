// Three persons in an entity list without a level: an NPC (ID 0), a door
// (ID 1) and the hero, the player (ID 2); the behaviours registered.
#pragma once

#include <memory>

#include "../entity_game/EntityFixture.h"
#include "entity/control/EntityList.h"

class PersonListTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    RegisterStartupBehaviors();
    MakePerson(0, "models/a.msh");
    MakePerson(1, "models/door.msh");
    MakePerson(2, "models/hero.msh", 10, true, true);
    list = std::make_unique<EntityList>(PersonCount);
    list->Attach(PersonTable);
  }
  void TearDown() override {
    list.reset();
    EntityTest::TearDown();
  }
  std::unique_ptr<EntityList> list;
};

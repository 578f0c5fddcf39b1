// The zone, trigger and volume queries and the table-returning queries,
// against a small level built in the test: four persons, one trigger, two
// level objects joined by links, a room volume and a water volume.
#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstring>
#include <string>

#include "ApiSnippets.h"
#include "LUA/EngineFunctions.h"
#include "LUA/ScriptQueries.h"
#include "LevelVolumeRows.h"
#include "PhysX/LevelObjectJoints.h"
#include "PhysX/LevelVolumes.h"
#include "persons/PersonTable.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace {

// Runs the query functions through Lua against tables filled anew for each test, and calls the
// water test directly from C++ as well. The table queries return a count and leave their hits in
// the global personsTable or nakModelsTable, while the isAnyPerson queries return a status and the
// index found. Positions are chosen so that several distances fall exactly on a limit. SetUp
// prepares the trigger and updates the volumes before the state opens; TearDown empties the tables
// after it has closed.
class Queries : public ScriptApiTest {
 protected:
  void SetUp() override {
    // persons: 0 the hero, 1 a guard, 2 a guard who is not drawn, 3 a dead guard
    const struct {
      float x, z;
      uint8_t drawn, dead;
      const char* name;
    } persons[] = {{0, 0, 1, 0, "persons\\hero"}, {100, 0, 1, 0, "persons\\guard"}, {100, 50, 0, 0, "guard"},
                   {300, 0, 1, 1, "persons\\guard"}};
    for (int i = 0; i < 4; ++i) {
      PersonRecord* p = AllocatePersonSlot(i);
      ASSERT_NE(p, nullptr);
      p->position[0] = persons[i].x, p->position[2] = persons[i].z;
      // Persons 2 and 3 separate the filters. getAllPersons counts both, getAllPersonInLevel
      // leaves out the dead one, and the zone tests pass over the undrawn one but still find the
      // dead one at x = 300.
      p->inUse = 1, p->sceneByte128 = 1, p->sceneByte164 = persons[i].drawn, p->dead = persons[i].dead;
      std::strcpy(p->sceneFile, persons[i].name);
    }
    PersonCount = 4;

    LevelTrigger t{};
    t.centre[0] = 100.0f;
    // The box is relative to the centre, so it spans x = 40 to 160: person 1 and both objects are
    // inside, the hero at 0 is not. The fields must be filled before PrepareLevelTrigger, and the
    // prepared copy goes into the table.
    for (int k = 0; k < 3; ++k) t.boxMin[k] = -60.0f, t.boxMax[k] = 60.0f;
    PrepareLevelTrigger(t);
    TriggerTable = {t};

    NakModels = NakModelTable{};
    NakModels.count = 2;
    NakModels.rows.resize(2);
    for (int i = 0; i < 2; ++i) {
      NakModel& row = NakModels.rows[size_t(i)];
      row.active = row.visible = row.modelReady = 1;
      // The objects are 30 apart, which the cases use as the limit: a zone of 30 reaches the other
      // object, 29 does not.
      row.position[0] = row.worldPosition()[0] = i == 0 ? 100.0f : 130.0f;
    }
    NakModels.jointSetups.resize(2);
    // Zeroed bytes leave the link slots unused until the loop below writes three for object 0.
    // Object 1 gets none and so reports 0 attached objects.
    std::memset(NakModels.jointSetups.data(), 0, 2 * sizeof(JointSetup));
    for (int slot = 0; slot < 3; ++slot) {
      NakModelLink link;
      link.used = 1;
      link.target = slot == 2 ? 7 : 1;  // slot 2 names no level object
      WriteNakModelLink(NakModels.jointSetups[0], slot, link);
    }

    LevelVolumeRecords.resize(2);
    SetVolume(LevelVolumeRecords[0], 24, D3DXVECTOR3(50, 0, 0), D3DXVECTOR3(100, 100, 100));
    SetVolume(LevelVolumeRecords[1], 5, D3DXVECTOR3(0, -200, 0), D3DXVECTOR3(50, 50, 50));
    // Must follow the last change to the records; TearDown calls it again after clearing them.
    UpdateLevelVolumes();

    OpenState();
  }
  void TearDown() override {
    CloseState();
    ReleasePersonTable();
    PersonCount = 0;
    TriggerTable.clear();
    NakModels = NakModelTable{};
    LevelVolumeRecords.clear();
    UpdateLevelVolumes();
  }
};

TEST_F(Queries, TableQueries) {
  // The order counts: the miss at x = 9999 still shows n = 4 because getAllPersons ran just before
  // it. Around x = 100 with reach 100 the hero at x = 0 lies exactly on the edge. A bad index
  // gives 0 from getAllPersonInNakModelZone but -1 from the trigger queries.
  RunCases({
      {"return getAllPersons(), personsTable.n, personsTable[1], personsTable[4]", "4 4 0 3"},
      {"return getAllPersonInLevel(), personsTable[3], personsTable[4]", "3 2 nil"},
      // the edge of the cube and of the radius counts; a person not drawn does not
      {"return getAllPersonInZone(Vec3(100, 0, 0), 100), personsTable[1], personsTable[2]", "2 0 1"},
      {"return getAllPersonInZoneRadius(Vec3(0, 0, 0), 100), personsTable.n", "2 2"},
      {"return getAllPersonInNakModelZone(0, 100), getAllPersonInNakModelZone(5, 100)", "2 0"},
      // no hits: the global keeps the table of the last call that had some
      {"getAllPersons() return getAllPersonInZone(Vec3(9999, 0, 0), 1), personsTable.n", "0 4"},
      {"return getAllPersonInTrigger(0), personsTable[1], personsTable.n", "1 1 1"},
      {"return getAllPersonInTrigger(1), getAllPersonInTrigger(-1)", "-1 -1"},
      {"return getAllPersonIDByName('guard'), personsTable[1], personsTable[2]", "2 1 3"},
      {"return getAllPersonIDByName('persons\\\\guard'), getAllPersonIDByName('Guard')", "0 0"},
      {"return getAllNakModelInZone(Vec3(100, 0, 0), 30), nakModelsTable[2]", "2 1"},
      {"return getAllNakModelsInTrigger(0), getAllNakModelsInTrigger(5)", "2 -1"},
      // links in slot order, the same object twice, a slot naming no object skipped
      {"return getAllAttachedToNakModel(0), nakModelsTable[1], nakModelsTable[2], nakModelsTable.n", "2 1 1 2"},
      {"return getAllAttachedToNakModel(1), getAllAttachedToNakModel(2)", "0 0"},
      // wrong types and non-finite numbers
      {"return getAllPersons(1)", "error: [string \"return getAllPersons(1)\"]:1: no matching overload"},
      {"return getAllPersonInTrigger('0')", "error: "},
      {"return getAllPersonInZone(Vec3(), 0/0), getAllPersonInZoneRadius(Vec3(1/0, 0, 0), 5)", "-1 -1"},
  });
}

TEST_F(Queries, ZoneAndVolumeQueries) {
  // Argument order differs between functions: isPersonInTrigger takes the trigger first,
  // isNakModelInTrigger the object first. The water cases must come before propertyZoneDisable(1),
  // which switches the water volume off. For a non-finite number isMainHeroInWater answers 255
  // where the other queries here answer -1.
  RunCases({
      {"return isPersonInTrigger(0, 1), isPersonInTrigger(0, 0), isPersonInTrigger(1, 0), isPersonInTrigger(0, 9)",
       "1 0 -1 -1"},
      {"return isAnyPersonInTrigger(0)", "1 1"},
      {"return isAnyPersonInTrigger(3)", "-1 0"},
      {"return isPersonInZone(2, Vec3(100, 0, 50), 1), isPersonInZone(1, Vec3(100, 0, 0), 0), isPersonInZone(300, Vec3(), 1)",
       "0 1 0"},
      {"return isAnyPersonInZone(Vec3(100, 0, 50), 1)", "0 0"},
      {"return isAnyPersonInZone(Vec3(300, 0, 0), 1)", "1 3"},
      {"return isAnyPersonInPersonZone(1, 100)", "1 0"},  // never the person itself
      {"return isAnyPersonInPersonZone(7, 100)", "-1 0"},
      {"return isPersonInNakModelZone(0, 1, 1), isPersonInNakModelZone(9, 1, 1), isPersonInNakModelZone(0, 9, 1)",
       "1 -1 -1"},
      {"return isAnyPersonInNakModelZone(1, 40)", "1 1"},
      {"return isNakModelInTrigger(1, 0), isNakModelInTrigger(0, 4), isNakModelInTrigger(2, 0)", "1 -1 -1"},
      {"return isNakModelInNakModelZone(0, 1, 30), isNakModelInNakModelZone(0, 1, 29), isNakModelInNakModelZone(0, 5, 1)",
       "1 0 -1"},
      {"return isAnyNakModelInNakModelZone(0, 29), isAnyNakModelInNakModelZone(0, 30), isAnyNakModelInNakModelZone(2, 1)",
       "0 1 -1"},
      {"return isPointInTrigger(0, Vec3(100, 0, 0)), isPointInTrigger(99, Vec3())", "1 0"},
      {"return isPointInZoneProp(0, Vec3(0, 0, 0)), isPointInZoneProp(2, Vec3()), isPointInZoneProp(-1, Vec3())",
       "1 -1 -1"},
      {"return killAnyPersonInNakModelZone(0, 100), killAnyPersonInNakModelZone(9, 1)", "1 -1"},
      {"return isAnyDynObjectMassInZone(Vec3(), 100, 1), isAnyDynObjectMassInPersonZone(9, 1, 1)", "0 -1"},
      {"return getTriggerPosition(0).x, getTriggerPosition(5).x", "100 0"},
      {"return isEntitysInRoom(0, 1), isEntitysInRoom(0, 3), isEntitysInRoom(0, 9)", "0 -1 -1"},
      {"return isMainHeroInWater(10), isMainHeroInWater(100), isMainHeroInZone(Vec3(), 5)", "0 1 0"},
      {"return propertyZoneDisable(1), propertyZoneEnable(2), propertyZoneEnable(-1)", "1 -1 -1"},
      {"return getTriggerPosition(-1).x", "0"},
      // non-finite numbers never reach the tests; wrong types are script errors
      {"return isPersonInZone(1, Vec3(0/0, 0, 0), 1), isMainHeroInWater(1/0)", "-1 255"},
      {"return isAnyPersonInZone(Vec3(), -1/0)", "-1 0"},
      {"return isPersonInZone(1, 2, 3)", "error: "},
      {"return isAnyPersonInTrigger(0, 1)", "error: "},
  });
  EXPECT_EQ(LevelVolumeRecords[1].Enabled(), 0);
}

// The water test follows the hero, wherever the hero stands.
TEST_F(Queries, WaterTestIsCentredOnTheHero) {
  // The hero starts at y = 0 and the water is centred at y = -200, too far for a reach of 1. At y
  // = -190 the hero is in it.
  EXPECT_EQ(isMainHeroInWater(1.0f), 0);
  PersonTable[0]->position[1] = -190.0f;
  EXPECT_EQ(isMainHeroInWater(1.0f), 1);
  // Same depth but 500 to the side, so depth alone must not be enough.
  PersonTable[0]->position[0] = 500.0f;
  EXPECT_EQ(isMainHeroInWater(1.0f), 0);
  MainHeroPersons[0] = 3;  // another hero person
  // Person 3 goes to the centre of the water while person 0 stays at x = 500, so a 1 here shows
  // that the test follows the new hero index.
  PersonTable[3]->position[0] = 0.0f, PersonTable[3]->position[1] = -200.0f;
  EXPECT_EQ(isMainHeroInWater(1.0f), 1);
  // The hero index outlives the test and TearDown does not reset it.
  MainHeroPersons[0] = -1;
}

TEST_F(Queries, EveryQueryNameIsBound) {
  size_t count = 0;
  const char* const* names = ScriptQueryNames(&count);
  ExpectBound(names, count);
}

}  // namespace

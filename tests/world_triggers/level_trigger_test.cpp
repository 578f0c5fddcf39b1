// Trigger rows, conditions, zones, person starts, repeats, timers and the
// game clock.
#include <cmath>
#include <cstring>
#include <thread>

#include "TriggerFixture.h"
#include "core/DebugQueues.h"
#include "world/LevelTrigger.h"

using namespace triggertest;

namespace {

// Exercises the trigger system from raw record bytes up to started action lists. Tests push rows
// into TriggerTable, place persons or set game variables, then advance through Frame and read back
// the row's running, armed, entered and repeatsLeft fields; others call the record reader, the
// condition and zone tests, the timers and the clock functions directly. The tables are
// process-wide globals, so the tests rely on the fixture's ResetWorld for an empty start. Action
// code 40 serves as a list that never ends, which keeps a start visible in running, and code 22 as
// one that leaves its mark in a global variable.
template <typename T>
void Put(std::vector<uint8_t>& bytes, size_t offset, T value) {
  // Goes through memcpy, so any T may be placed at any offset without regard to alignment. The
  // caller keeps offset + sizeof(T) within the vector.
  std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// Plays one frame at an absolute scene time, not a step. The old time has to move to
// PreviousSceneClock before the new one is stored; in the other order both clocks would be equal
// and the step, such as 119.9 to 120.0, would be lost. The fake real-time clock does not move
// here.
void Frame(double sceneSeconds) {
  PreviousSceneClock = SceneClock.load();
  SceneClock = sceneSeconds;
  UpdateTriggers();
}

}  // namespace

// ---------------------------------------------------------------------------
// Record image

TEST_F(TriggerTest, RecordFieldsAreReadFromTheirOffsets) {
  // Bytes not written below stay zero, so the comparison at the end also covers the gaps between
  // the fields.
  std::vector<uint8_t> bytes(kLevelTriggerSize, 0);
  Put<uint8_t>(bytes, 1, 1);
  Put<float>(bytes, 4, 10.0f);
  Put<float>(bytes, 40, 90.0f);
  // Slot arrays are addressed as base + 4 * slot, so slot 3's code lies at 56 + 12 = 68. The bases
  // 56, 184 and 312 are 128 bytes apart: 32 slots of 4 bytes.
  Put<int32_t>(bytes, 56 + 4 * 3, 22);
  Put<int32_t>(bytes, 184 + 4 * 3, 7);
  Put<int32_t>(bytes, 312 + 4 * 3, -5);
  Put<int32_t>(bytes, 440, 3);
  // A condition takes 12 bytes with its kind at 0, variable at 4 and value at 8, so condition 2
  // begins at 576 + 24 = 600.
  Put<uint8_t>(bytes, 576 + 12 * 2, 3);
  Put<int32_t>(bytes, 576 + 12 * 2 + 4, 1500);
  Put<uint8_t>(bytes, 576 + 12 * 2 + 8, 200);
  Put<uint32_t>(bytes, 768, 2);
  // Slot 31 pins the end of the array: 796 + 124 = 920, the last four bytes before the base of
  // pauseAfter at 924.
  Put<int32_t>(bytes, 796 + 4 * 31, 9);
  Put<uint32_t>(bytes, 924 + 4 * 31, 1020);
  Put<uint8_t>(bytes, 1056, 1);
  // Nine bytes are the eight characters of the name and its terminating zero.
  std::memcpy(bytes.data() + 1073, "door.lua", 9);
  Put<int32_t>(bytes, 1204, 0x1FF);
  Put<float>(bytes, 1344, 500.0f);

  LevelTrigger t{};
  ReadLevelTriggerRecord(t, bytes.data(), bytes.size());
  EXPECT_EQ(t.armed, 1);
  EXPECT_EQ(t.centre[0], 10.0f);
  EXPECT_EQ(t.yaw, 90.0f);
  EXPECT_EQ(t.actionCode[3], 22);
  EXPECT_EQ(t.param1[3], 7);
  EXPECT_EQ(t.param2[3], -5);
  EXPECT_EQ(t.repeatsLeft, 3);
  EXPECT_EQ(t.conditions[2].kind, 3);
  EXPECT_EQ(t.conditions[2].variable, 1500);
  EXPECT_EQ(t.conditions[2].value, 200);
  EXPECT_EQ(t.startAtMinute, 2u);
  EXPECT_EQ(t.param3[31], 9);
  EXPECT_EQ(t.pauseAfter[31], 1020u);
  EXPECT_EQ(t.zoneKind, 1);
  EXPECT_STREQ(t.scriptFile, "door.lua");
  EXPECT_EQ(t.param4[0], 0x1FF);
  EXPECT_EQ(t.lookDistance, 500.0f);

  // Writing the row back must give the same image, so a field written to another offset than it
  // was read from shows up here.
  uint8_t out[kLevelTriggerSize];
  WriteLevelTriggerRecord(t, out);
  EXPECT_EQ(0, std::memcmp(out, bytes.data(), kLevelTriggerSize));
}

TEST_F(TriggerTest, ShortRecordKeepsZerosInItsTailAndLongRecordIsCut) {
  std::vector<uint8_t> bytes(2000, 0xAB);
  LevelTrigger t{};
  t.running = 1;
  // The length ends exactly where repeatsLeft begins, at offset 440: that field and the later ones
  // must be 0 while the earlier bytes hold 0xAB.
  ReadLevelTriggerRecord(t, bytes.data(), 440);
  EXPECT_EQ(t.disabled, 0xAB);
  EXPECT_EQ(t.repeatsLeft, 0);
  EXPECT_EQ(t.fadeTarget, 0);
  ReadLevelTriggerRecord(t, bytes.data(), bytes.size());
  EXPECT_EQ(t.fadeTarget, static_cast<int32_t>(0xABABABABu));
}

TEST_F(TriggerTest, PreparationOrdersCornersAndConvertsYaw) {
  LevelTrigger t{};
  // Set beforehand to show that preparation clears this run-time flag.
  t.entered = 1;
  t.centre[0] = 100.0f;
  t.boxMin[0] = 50.0f;
  t.boxMax[0] = -50.0f;
  t.boxMin[1] = -10.0f;
  t.boxMax[1] = 10.0f;
  t.boxMin[2] = -20.0f;
  t.boxMax[2] = 20.0f;
  t.yaw = 180.0f;
  PrepareLevelTrigger(t);
  EXPECT_EQ(t.entered, 0);
  // Yaw is given in degrees and kept in radians, so 180 becomes pi.
  EXPECT_NEAR(t.yaw, 3.14159265f, 1e-6f);
  EXPECT_EQ(t.boxMin[0], 50.0f);   // -50 + centre
  EXPECT_EQ(t.boxMax[0], 150.0f);  // 50 + centre
  // The square is taken from the extent before the centre is added: 50 * 50 = 2500, where the
  // shifted corner 150 would give 22500.
  EXPECT_EQ(t.radiusSquared, 2500.0f);
}

// ---------------------------------------------------------------------------
// Conditions

TEST_F(TriggerTest, ConditionTable) {
  // `stored` is put into the variable, `value` is what the condition compares it with, and `holds`
  // and `anySet` are the expected answer and out value.
  struct Case {
    const char* name;
    uint8_t kind;
    int32_t variable;
    uint8_t value;
    int32_t stored;
    bool holds;
    uint8_t anySet;
  };
  // Kinds 3 and 4 compare unsigned, so -1 counts as 4294967295: at least 5, and not at most 5. An
  // index outside its bank makes the condition drop out with anySet 0, whereas an unknown kind
  // also passes but leaves anySet 1.
  const Case cases[] = {
      {"equal global holds", 1, 10, 4, 4, true, 1},
      {"equal global fails", 1, 10, 4, 5, false, 1},
      {"equal local holds", 2, 1000, 7, 7, true, 1},
      {"at least holds for -1 (unsigned)", 3, 10, 5, -1, true, 1},
      {"at least fails below", 3, 10, 5, 4, false, 1},
      {"at most fails for -1 (unsigned)", 4, 10, 5, -1, false, 1},
      {"at most holds at value", 4, 10, 5, 5, true, 1},
      {"global index past the bank is skipped", 1, 2048, 4, 0, true, 0},
      {"negative index is skipped", 1, -1, 4, 0, true, 0},
      {"local index past its bank is skipped", 2, 1024, 4, 0, true, 0},
      {"unknown kind is ignored but counts as set", 9, 10, 4, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearGlobalFlags();
    ClearLocalFlags();
    if (c.kind == 2) SetLocalFlag(c.variable, c.stored); else SetGlobalFlag(c.variable, c.stored);
    LevelTrigger t{};
    t.conditionsStart = 1;
    t.conditions[0].kind = c.kind;
    t.conditions[0].variable = c.variable;
    t.conditions[0].value = c.value;
    // 9 is neither of the expected values, so a call that left the out value unwritten would fail.
    uint8_t anySet = 9;
    EXPECT_EQ(TriggerConditionsHold(t, &anySet), c.holds);
    EXPECT_EQ(anySet, c.anySet);
  }
}

TEST_F(TriggerTest, WithoutConditionFlagsTheTestPassesAndLeavesAnySetAlone) {
  LevelTrigger t{};
  // This condition would fail if it were looked at, since global variable 3 is 0 after the reset
  // and not 1.
  t.conditions[0].kind = 1;
  t.conditions[0].variable = 3;
  t.conditions[0].value = 1;
  uint8_t anySet = 7;
  EXPECT_TRUE(TriggerConditionsHold(t, &anySet));
  EXPECT_EQ(anySet, 7);
  // TriggerTable is empty here, so index 5 selects no row. The overload by index answers false for
  // that, unlike an existing row without conditions.
  EXPECT_FALSE(TriggerConditionsHold(5, nullptr));  // no such trigger
}

TEST_F(TriggerTest, ConditionStartNeedsASetCondition) {
  LevelTrigger t{};
  t.conditionsStart = 1;
  t.repeatsLeft = -1;
  // The table holds a copy, so later changes go through TriggerTable[0] and not through t.
  TriggerTable.push_back(t);
  Frame(1.0);
  EXPECT_EQ(TriggerTable[0].running, 0);  // every condition of kind 0: never starts

  // Kind 1, variable 5, value 2: global variable 5 is still 0, so the next frame must not start
  // the row.
  TriggerTable[0].conditions[0] = TriggerCondition{1, {}, 5, 2, {}};
  TriggerTable[0].repeatsLeft = 2;
  Frame(2.0);
  EXPECT_EQ(TriggerTable[0].running, 0);
  SetGlobalFlag(5, 2);
  TriggerTable[0].actionCode[0] = 40;  // hold the list so that it stays running
  Frame(3.0);
  EXPECT_EQ(TriggerTable[0].running, 1);
  EXPECT_EQ(TriggerTable[0].repeatsLeft, 1);
}

// ---------------------------------------------------------------------------
// Zones

TEST_F(TriggerTest, ZoneKindTable) {
  // The cylinder takes its radius from boxMax[0] and its full height from boxMax[1], halved to
  // each side of the centre: 100 covers y from -50 to 50.
  LevelTrigger cylinder{};
  cylinder.zoneKind = 1;
  cylinder.boxMax[0] = 30.0f;
  cylinder.boxMax[1] = 100.0f;
  PrepareLevelTrigger(cylinder);

  LevelTrigger box{};
  box.zoneKind = 0;
  box.boxMin[0] = box.boxMin[1] = box.boxMin[2] = -10.0f;
  box.boxMax[0] = box.boxMax[1] = box.boxMax[2] = 10.0f;
  PrepareLevelTrigger(box);

  // A long box along x turned by 90 degrees lies along z.
  LevelTrigger turned{};
  // Before the turn the box covers x 50 to 150 and z -5 to 5; after it x 95 to 105 and z -50 to
  // 50. So (100, 0, 40) is inside and (140, 0, 0) is not.
  turned.zoneKind = 0;
  turned.centre[0] = 100.0f;
  turned.boxMin[0] = -50.0f;
  turned.boxMax[0] = 50.0f;
  turned.boxMin[1] = turned.boxMin[2] = -5.0f;
  turned.boxMax[1] = turned.boxMax[2] = 5.0f;
  turned.yaw = 90.0f;
  PrepareLevelTrigger(turned);

  LevelTrigger sphere = SphereTrigger(0, 0, 0, 10);
  LevelTrigger other{};
  other.zoneKind = 3;

  struct Case {
    const char* name;
    const LevelTrigger* t;
    float p[3];
    bool inside;
  };
  // The surface belongs to the cylinder and the sphere but not to the box. The diagonal points lie
  // just outside: 2 * 21.3² = 907.38 against 900 for the cylinder, 2 * 7.1² = 100.82 against 100
  // for the sphere.
  const Case cases[] = {
      {"cylinder top edge", &cylinder, {0, 50, 0}, true},
      {"cylinder bottom edge", &cylinder, {0, -50, 0}, true},
      {"cylinder above", &cylinder, {0, 50.01f, 0}, false},
      {"cylinder rim", &cylinder, {30, 0, 0}, true},
      {"cylinder outside rim", &cylinder, {21.3f, 0, 21.3f}, false},
      {"box centre", &box, {0, 0, 0}, true},
      {"box face is outside", &box, {10, 0, 0}, false},
      {"box just inside face", &box, {9.99f, 0, 0}, true},
      {"turned box along z", &turned, {100, 0, 40}, true},
      {"turned box not along x", &turned, {140, 0, 0}, false},
      {"sphere surface", &sphere, {0, 10, 0}, true},
      {"sphere outside", &sphere, {7.1f, 7.1f, 0}, false},
      {"unknown zone kind", &other, {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PointInTriggerZone(c.p, *c.t), c.inside);
  }
}

// ---------------------------------------------------------------------------
// Persons entering and leaving

TEST_F(TriggerTest, PersonEnteringStartsAndDisarmsAOneShotTrigger) {
  TriggerTable.push_back(SphereTrigger(0, 0, 0, 50));
  TriggerTable[0].actionCode[0] = 40;  // hold
  AddPerson(500, 0, 0);
  Frame(1.0);
  EXPECT_EQ(TriggerTable[0].running, 0);
  EXPECT_EQ(TriggerTable[0].occupied, 0);

  Rec(0).position[0] = 10.0f;
  Frame(2.0);
  EXPECT_EQ(TriggerTable[0].running, 1);
  // The row is not repeatable, so its start disarms it; a repeatable row stays armed.
  EXPECT_EQ(TriggerTable[0].armed, 0);
  EXPECT_EQ(TriggerTable[0].entered, 1);
  // insidePerson holds an index into the person table, so 0 names the first person here and does
  // not mean "nobody".
  EXPECT_EQ(TriggerTable[0].insidePerson, 0);
  EXPECT_EQ(TriggerTable[0].enterTime, 2.0f);
}

TEST_F(TriggerTest, IneligiblePersonsDoNotStartTriggers) {
  struct Case {
    const char* name;
    void (*change)(PersonRecord&);
  };
  const Case cases[] = {
      {"not in use", [](PersonRecord& p) { p.inUse = 0; }},
      {"disabled", [](PersonRecord& p) { p.sceneByte128 = 0; }},
      {"not drawn", [](PersonRecord& p) { p.sceneByte164 = 0; }},
      {"dead", [](PersonRecord& p) { p.dead = 1; }},
      {"excluded", [](PersonRecord& p) { p.excluded = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // AddPerson and push_back append, so without a fresh world index 0 would still be the person
    // and row of the previous case.
    ResetWorld();
    TriggerTable.push_back(SphereTrigger(0, 0, 0, 50));
    AddPerson(0, 0, 0);
    c.change(Rec(0));
    Frame(1.0);
    EXPECT_EQ(TriggerTable[0].running, 0);
  }
}

TEST_F(TriggerTest, LinkedPersonOnlyTestsThatPerson) {
  TriggerTable.push_back(SphereTrigger(0, 0, 0, 50));
  TriggerTable[0].linkedPersonOnly = 1;
  // Person 1 stands outside at 900 while person 0 stands in the centre; person 0 must not count as
  // long as the link names another.
  TriggerTable[0].linkedPerson = 1;
  TriggerTable[0].actionCode[0] = 40;
  AddPerson(0, 0, 0);
  AddPerson(900, 0, 0);
  Frame(1.0);
  EXPECT_EQ(TriggerTable[0].running, 0);
  TriggerTable[0].linkedPerson = 7;  // no such person: nothing
  Frame(2.0);
  EXPECT_EQ(TriggerTable[0].running, 0);
  TriggerTable[0].linkedPerson = 0;
  Frame(3.0);
  EXPECT_EQ(TriggerTable[0].running, 1);
}

TEST_F(TriggerTest, FireOnLeaveStartsWhenThePersonLeaves) {
  TriggerTable.push_back(SphereTrigger(0, 0, 0, 50));
  TriggerTable[0].fireOnLeave = 1;
  TriggerTable[0].actionCode[0] = 40;
  AddPerson(0, 0, 0);
  // Entering only sets entered, and standing still changes nothing. The start needs entered to be
  // set and the person to be outside, as 200 is for a radius of 50.
  Frame(1.0);
  EXPECT_EQ(TriggerTable[0].running, 0);
  EXPECT_EQ(TriggerTable[0].entered, 1);
  Frame(2.0);
  EXPECT_EQ(TriggerTable[0].running, 0);
  Rec(0).position[0] = 200.0f;
  Frame(3.0);
  EXPECT_EQ(TriggerTable[0].running, 1);
  EXPECT_EQ(TriggerTable[0].entered, 0);
}

TEST_F(TriggerTest, CameraPathTestsEveryPersonAtTheHeroCameraPosition) {
  TriggerTable.push_back(SphereTrigger(0, 0, 0, 50));
  TriggerTable[0].actionCode[0] = 40;
  AddPerson(1000, 0, 0);
  // With a camera path active the zone is tested against MainHeroCameraPos, here 5 units from the
  // centre, so the person's own place at 1000 does not matter.
  CameraPathActive = 1;
  MainHeroCameraPos.x = 5.0f;
  Frame(1.0);
  EXPECT_EQ(TriggerTable[0].running, 1);
}

TEST_F(TriggerTest, EveryPersonInsideUsesARepeatEvenWhileRunning) {
  TriggerTable.push_back(SphereTrigger(0, 0, 0, 50));
  LevelTrigger& t = TriggerTable[0];
  t.repeatable = 1;
  t.repeatsLeft = 3;
  t.actionCode[0] = 40;  // keeps running
  AddPerson(0, 0, 0);
  // repeatsLeft goes 3, 2, 1, 0 over these frames: the first starts the list, the other two only
  // use up a repeat.
  Frame(1.0);
  Frame(2.0);
  Frame(3.0);
  EXPECT_EQ(TriggerTable[0].repeatsLeft, 0);
  EXPECT_EQ(TriggerTable[0].armed, 1);
  EXPECT_EQ(TriggerTable[0].running, 1);

  // Once idle it may not start again.
  TriggerTable[0].running = 0;
  TriggerTable[0].actionCode[0] = 0;
  Frame(4.0);
  EXPECT_EQ(TriggerTable[0].running, 0);
  EXPECT_EQ(TriggerTable[0].occupied, 1);
}

TEST_F(TriggerTest, TimeInsideGoesToItsGameVariable) {
  TriggerTable.push_back(SphereTrigger(0, 0, 0, 50));
  TriggerTable[0].repeatable = 1;
  TriggerTable[0].timeInsideVariable = 12;
  AddPerson(0, 0, 0);
  // The person enters at 10.0; at 13.7 the 3.7 seconds inside are stored as the whole number 3.
  Frame(10.0);
  Frame(13.7);
  EXPECT_EQ(GetGlobalFlag(12), 3);
}

// ---------------------------------------------------------------------------
// Timed start

TEST_F(TriggerTest, TimedStartFiresOnceAtItsMinute) {
  LevelTrigger t{};
  // Counted in scene minutes: 2 is reached at 120 seconds, while 119.9 still belongs to minute 1.
  t.startAtMinute = 2;
  t.actionCode[0] = 22;  // GlobalFlags[1] += via repeated set below
  t.param1[0] = 1;
  t.param2[0] = 1;
  t.repeatsLeft = -1;
  TriggerTable.push_back(t);
  Frame(119.9);
  EXPECT_EQ(GetGlobalFlag(1), 0);
  Frame(120.0);
  EXPECT_EQ(GetGlobalFlag(1), 1);
  EXPECT_EQ(TriggerTable[0].running, 0);  // the list ran through
  // Clearing the variable makes a second start visible, since the list would set it to 1 again.
  SetGlobalFlag(1, 0);
  Frame(121.0);
  Frame(122.0);
  EXPECT_EQ(GetGlobalFlag(1), 0);  // not started again every frame
  EXPECT_EQ(TriggerTable[0].repeatsLeft, -1);
}

TEST_F(TriggerTest, NothingRunsWhileTriggersAreDisabled) {
  LevelTrigger t{};
  t.startAtMinute = 1;
  t.actionCode[0] = 22;
  t.param1[0] = 1;
  t.param2[0] = 5;
  TriggerTable.push_back(t);
  TriggersEnabled = 0;
  Frame(100.0);
  EXPECT_EQ(GetGlobalFlag(1), 0);
  // First the global switch held the row back; now that is on again and the row's own flag has to
  // do it.
  TriggerTable[0].disabled = 1;
  TriggersEnabled = 1;
  Frame(101.0);
  EXPECT_EQ(GetGlobalFlag(1), 0);
}

// ---------------------------------------------------------------------------
// Starts from level objects, also from the worker thread

TEST_F(TriggerTest, LinkedStartsHonourConditionsAndRepeats) {
  LevelTrigger t{};
  t.repeatsLeft = 1;
  // A stale cursor, which the start must rewind to 0.
  t.cursor = 9;
  t.actionCode[0] = 40;
  TriggerTable.push_back(t);
  StartLinkedTrigger(0);
  EXPECT_EQ(TriggerTable[0].running, 1);
  EXPECT_EQ(TriggerTable[0].cursor, 0);
  EXPECT_EQ(TriggerTable[0].repeatsLeft, 0);
  // Cleared by hand because code 40 never lets the list end. With no repeat left the second call
  // must leave the row idle.
  TriggerTable[0].running = 0;
  StartLinkedTrigger(0);
  EXPECT_EQ(TriggerTable[0].running, 0);
  StartLinkedTrigger(-1);
  StartLinkedTrigger(1);
}

TEST_F(TriggerTest, StartRequestedOnAnotherThreadRunsInTheNextUpdate) {
  LevelTrigger t{};
  t.repeatsLeft = -1;
  t.actionCode[0] = 22;
  t.param1[0] = 3;
  t.param2[0] = 77;
  TriggerTable.push_back(t);
  std::thread worker([] {
    RequestTriggerStart(0);
    RequestTriggerStart(42);  // out of range: ignored
  });
  // After the join both requests have been made, so the check below does not race with the worker.
  worker.join();
  EXPECT_EQ(TriggerTable[0].running, 0);  // nothing until the main thread drains
  Frame(1.0);
  EXPECT_EQ(GetGlobalFlag(3), 77);
}

// ---------------------------------------------------------------------------
// Timers

TEST_F(TriggerTest, VariableTimerFiresAfterItsGameTime) {
  // Started at 10.0 with 5 seconds, the timer is due at 15.0. Steps of 0.5 are exact in binary, so
  // the loop's last update is at 14.5.
  SceneClock = 10.0;
  StartTriggerTimer(8, 123, 5, false);
  for (double s = 10.5; s < 15.0; s += 0.5) {
    SceneClock = s;
    UpdateTriggerTimers();
  }
  EXPECT_EQ(GetGlobalFlag(8), 0);
  SceneClock = 15.0;
  UpdateTriggerTimers();
  EXPECT_EQ(GetGlobalFlag(8), 123);
  EXPECT_EQ(TriggerTimers[0].active, 0);
}

TEST_F(TriggerTest, TimerDoesNotDriftAtLargeSceneTimes) {
  // Ten days of scene time: float seconds would step by about 0.06 s here.
  const double start = 864000.0;
  SceneClock = start;
  StartTriggerTimer(8, 1, 10, false);
  for (int frame = 1; frame < 600; ++frame) {  // 60 fps for 9.98 s
    // Computed from the start each time instead of summed, so that the test adds no rounding of
    // its own.
    SceneClock = start + frame / 60.0;
    UpdateTriggerTimers();
  }
  EXPECT_EQ(GetGlobalFlag(8), 0);
  SceneClock = start + 10.0;
  UpdateTriggerTimers();
  EXPECT_EQ(GetGlobalFlag(8), 1);
}

TEST_F(TriggerTest, ToggleTimerStopsARunningTriggerAndStartsAnIdleOne) {
  LevelTrigger t{};
  t.repeatsLeft = 2;
  t.running = 1;
  t.cursor = 5;
  TriggerTable.push_back(t);
  // The last argument makes the target a trigger index. Stopping leaves the repeats at 2; the
  // second timer finds the row idle, rewinds its cursor from 5 to 0 and uses a repeat.
  StartTriggerTimer(0, 0, 0, true);
  UpdateTriggerTimers();
  EXPECT_EQ(TriggerTable[0].running, 0);
  EXPECT_EQ(TriggerTable[0].repeatsLeft, 2);

  StartTriggerTimer(0, 0, 0, true);
  UpdateTriggerTimers();
  EXPECT_EQ(TriggerTable[0].running, 1);
  EXPECT_EQ(TriggerTable[0].cursor, 0);
  EXPECT_EQ(TriggerTable[0].repeatsLeft, 1);
}

TEST_F(TriggerTest, TimersWithTargetsOutOfRangeDoNothingAndAFullTableDropsTheNewOne) {
  StartTriggerTimer(2048, 5, 0, false);
  StartTriggerTimer(-1, 5, 0, false);
  StartTriggerTimer(3, 0, 0, true);  // no trigger 3
  UpdateTriggerTimers();
  for (const TriggerTimer& timer : TriggerTimers) EXPECT_EQ(timer.active, 0);

  for (int i = 0; i < kTriggerTimerCount; ++i) StartTriggerTimer(i, 1, 100, false);
  StartTriggerTimer(999, 1, 0, false);
  // The index doubles as target, so an overwritten last slot would show here. Had the extra timer
  // got a slot, its 0 seconds would let it fire in the update below.
  EXPECT_EQ(TriggerTimers[kTriggerTimerCount - 1].target, kTriggerTimerCount - 1);
  UpdateTriggerTimers();
  EXPECT_EQ(GetGlobalFlag(999), 0);
}

// ---------------------------------------------------------------------------
// Game variables and clocks

TEST_F(TriggerTest, GameVariablesAnswerMinusOneOutOfRange) {
  // 2047 and 1023 are the last indices of the two banks. Setters ignore an index outside, and
  // getters answer -1, which a caller cannot tell from a stored -1.
  SetGlobalFlag(2047, 9);
  SetLocalFlag(1023, 8);
  SetGlobalFlag(2048, 1);
  SetLocalFlag(-1, 1);
  EXPECT_EQ(GetGlobalFlag(2047), 9);
  EXPECT_EQ(GetLocalFlag(1023), 8);
  EXPECT_EQ(GetGlobalFlag(2048), -1);
  EXPECT_EQ(GetGlobalFlag(-1), -1);
  EXPECT_EQ(GetLocalFlag(1024), -1);
}

TEST_F(TriggerTest, GameClockRollsOverTheYear) {
  // 59.5 + 1.0 = 60.5 seconds carries through minute, hour, day, month and year and leaves 0.5.
  GameClock = GameClockState{2002, 12, 31, 23, 59, 59.5f, 0};
  AdvanceGameClockBy(1.0);
  EXPECT_EQ(GameClock.year, 2003.0f);
  EXPECT_EQ(GameClock.month, 1.0f);
  EXPECT_EQ(GameClock.day, 1.0f);
  EXPECT_EQ(GameClock.hour, 0.0f);
  EXPECT_EQ(GameClock.minute, 0.0f);
  EXPECT_NEAR(GameClock.seconds, 0.5f, 1e-5f);
}

TEST_F(TriggerTest, CalendarMonthLengths) {
  struct Case {
    float month;
    float lastDay;
  };
  // Even months have 31 days, odd months 30 (February 31, January 30).
  const Case cases[] = {{1, 30}, {2, 31}, {9, 30}, {12, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month);
    // One minute before midnight on the last day tips into day 1 of the next month. The same step
    // a day earlier must still land on lastDay, which pins the length from both sides.
    GameClock = GameClockState{2002, c.month, c.lastDay, 23, 59, 0, 0};
    AdvanceGameClockBy(60.0);
    EXPECT_EQ(GameClock.day, 1.0f);
    EXPECT_EQ(GameClock.month, c.month == 12 ? 1.0f : c.month + 1);
    GameClock = GameClockState{2002, c.month, c.lastDay - 1, 23, 59, 0, 0};
    AdvanceGameClockBy(60.0);
    EXPECT_EQ(GameClock.day, c.lastDay);
  }
}

TEST_F(TriggerTest, AStepOfSeveralDaysUsesTheMonthItBeganIn) {
  // From 31 February, 31 days in one step count March with February's 31
  // days: the step ends on 31 March (a month-by-month count gives 1 April).
  GameClock = GameClockState{2002, 2, 31, 0, 0, 0, 0};
  // Day 31 + 31 = 62, less February's 31, leaves 31; that is not above 31, so no second carry
  // follows.
  AdvanceGameClockBy(31 * 86400.0);
  EXPECT_EQ(GameClock.month, 3.0f);
  EXPECT_EQ(GameClock.day, 31.0f);
}

TEST_F(TriggerTest, FrameClocksCountRealMillisecondsAcrossTheTimerWrap) {
  // The reference lies 256 ms before the wrap and the next reading 256 ms after it; unsigned
  // subtraction gives 512.
  ResetFrameClockReference(0xFFFFFF00u);
  SceneClock = 50.0;
  MillisecondClock = 0;
  GameClock = GameClockState{2002, 9, 29, 10, 0, 0, 0};
  AdvanceFrameClocks(0x00000100u, 1.0f);  // 512 ms later, after the wrap
  EXPECT_EQ(MillisecondClock.load(), 512);
  EXPECT_DOUBLE_EQ(PreviousSceneClock.load(), 50.0);
  EXPECT_NEAR(SceneClock.load(), 50.512, 1e-9);
  EXPECT_NEAR(GameClock.seconds, 0.512f, 1e-5f);
  // 1000 real milliseconds at half speed add 0.5 to the scene clock, while MillisecondClock takes
  // all 1000.
  AdvanceFrameClocks(0x00000100u + 1000u, 0.5f);  // slow motion halves scene time
  EXPECT_NEAR(SceneClock.load(), 51.012, 1e-9);
  EXPECT_EQ(MillisecondClock.load(), 1512);
}

// With "aidebug" on, the look-at test queues its two texts at the trigger in
// the frame's debug text queue (drawn only while "debug" is 3).
TEST_F(TriggerTest, LookAtDebugTextsGoToTheDebugQueue) {
  LevelTrigger t{};
  t.centre[0] = 100.0f;
  t.lookDistance = 500.0f;
  t.lookAngle = 30.0f;
  const uint8_t savedAiDebug = cv::aidebug, savedDebug = cv::debug;
  // Drops texts left in the queue, so that the count below covers this call only.
  DebugTextList.TakeAll();
  cv::aidebug = 1;
  cv::debug = 3;
  TriggerLookAtHolds(t);
  std::vector<DebugText> texts = DebugTextList.TakeAll();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].kind, kDebugTextWorld);
  EXPECT_EQ(texts[0].position.x, 100.0f);
  EXPECT_EQ(texts[1].position.y, t.centre[1] + 30.0f);
  // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
  // rest of the text open.
  EXPECT_EQ(texts[1].text.rfind("need distance = 500.000000", 0), 0u);
  EXPECT_EQ(texts[0].colour, D3DCOLOR_ARGB(255, 127, 127, 0));
  // Outside debug mode 3 nothing is queued, and nothing is kept elsewhere.
  cv::debug = 2;
  TriggerLookAtHolds(t);
  EXPECT_EQ(DebugTextList.Size(), 0u);
  cv::aidebug = savedAiDebug;
  cv::debug = savedDebug;
}

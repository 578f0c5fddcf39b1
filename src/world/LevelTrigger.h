// Level triggers: the trigger row (also the scene file's trigger record), the
// trigger table, the game variables, the delayed trigger timers and the game
// calendar clock.
//
// Threads: everything here runs on the main thread, except the starts that a
// level object destroyed by a physics contact makes from the game worker;
// those go through RequestTriggerStart, which UpdateTriggers drains.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// One game-variable condition of a trigger (12 bytes in the record).
struct TriggerCondition {
  uint8_t kind{};  // 0 none, 1 global ==, 2 local ==, 3 global >= (unsigned), 4 global <= (unsigned)
  uint8_t pad0[3]{};
  int32_t variable{};  // index into GlobalFlags (kinds 1, 3, 4) or LocalFlags (kind 2)
  uint8_t value{};     // 0..255
  uint8_t pad1[3]{};
};
static_assert(sizeof(TriggerCondition) == 12, "trigger condition is 12 bytes");

constexpr int kTriggerSlots = 32;
constexpr int kTriggerConditions = 16;
constexpr size_t kLevelTriggerSize = 1440;

// The trigger row, a byte-exact little-endian image of the 1440-byte record.
// Fields marked run time are zero in the file and owned by the trigger code.
// Value-initialise (LevelTrigger{}) for an all-zero row.
struct LevelTrigger {
  uint8_t disabled{};       // 0: skipped by the update and the action runner when set
  uint8_t armed{};          // 1: persons entering the zone start the trigger
  uint8_t running{};        // 2: the action list is being run
  uint8_t unused3{};        // 3
  float centre[3]{};        // 4: zone centre
  float boxMin[3]{};        // 16: relative to centre in the file, absolute after preparation (box zones)
  float boxMax[3]{};        // 28: x = radius, y = full height for cylinder and sphere zones
  float yaw{};              // 40: degrees in the file, radians after preparation
  float pauseStart{};       // 44: run time: real time in seconds at which the pause began
  float pauseLength{};      // 48: run time: seconds, 0 = no pause
  int32_t cursor{};         // 52: run time: next action slot, 0..32
  int32_t actionCode[kTriggerSlots]{};  // 56
  int32_t param1[kTriggerSlots]{};      // 184
  int32_t param2[kTriggerSlots]{};      // 312
  int32_t repeatsLeft{};    // 440: > 0 counts down, < 0 endless, 0 refuses starts
  uint8_t unused444{};      // 444
  uint8_t repeatable{};     // 445
  uint8_t fireOnLeave{};    // 446
  uint8_t entered{};        // 447: run time
  uint8_t unused448[128]{};  // 448
  TriggerCondition conditions[kTriggerConditions]{};  // 576
  uint32_t startAtMinute{};       // 768: 0 = never
  int32_t timeInsideVariable{};   // 772: GlobalFlags index receiving the seconds inside; 0 = none
  uint8_t unused776[12]{};        // 776
  uint8_t conditionsGateEntry{};  // 788
  uint8_t linkedPersonOnly{};     // 789
  uint8_t unused790[2]{};         // 790
  int32_t linkedPerson{};         // 792
  int32_t param3[kTriggerSlots]{};      // 796
  uint32_t pauseAfter[kTriggerSlots]{};  // 924: 1..999 s; >= 1000: (v - 1000) tenths; 0 none
  uint8_t ignorePersons{};        // 1052
  uint8_t unused1053[2]{};        // 1053
  uint8_t conditionsStart{};      // 1055
  uint8_t zoneKind{};             // 1056: 0 box, 1 cylinder, 2 sphere
  uint8_t unused1057[16]{};       // 1057
  char scriptFile[131]{};         // 1073
  int32_t param4[kTriggerSlots]{};  // 1204: only the low byte is used
  uint8_t unused1332[4]{};        // 1332
  uint8_t lookAtStart{};          // 1336
  uint8_t unused1337[3]{};        // 1337
  float lookAngle{};              // 1340: degrees
  float lookDistance{};           // 1344
  int32_t insidePerson{};         // 1348: run time
  float enterTime{};              // 1352: run time: SceneClock at entering
  float timeInside{};             // 1356: run time
  uint8_t occupied{};             // 1360: run time
  uint8_t unused1361[3]{};        // 1361
  float zoneInverse[16]{};        // 1364: run time: world -> unrotated box frame, row-major
  float radiusSquared{};          // 1428: run time
  uint8_t waitForDialog{};        // 1432: run time
  uint8_t waitForFade{};          // 1433: run time
  uint8_t unused1434[2]{};        // 1434
  int32_t fadeTarget{};           // 1436: run time: 0 or -1
};

static_assert(sizeof(LevelTrigger) == kLevelTriggerSize, "trigger row is 1440 bytes");
static_assert(offsetof(LevelTrigger, centre) == 4, "layout");
static_assert(offsetof(LevelTrigger, boxMin) == 16, "layout");
static_assert(offsetof(LevelTrigger, boxMax) == 28, "layout");
static_assert(offsetof(LevelTrigger, yaw) == 40, "layout");
static_assert(offsetof(LevelTrigger, pauseStart) == 44, "layout");
static_assert(offsetof(LevelTrigger, pauseLength) == 48, "layout");
static_assert(offsetof(LevelTrigger, cursor) == 52, "layout");
static_assert(offsetof(LevelTrigger, actionCode) == 56, "layout");
static_assert(offsetof(LevelTrigger, param1) == 184, "layout");
static_assert(offsetof(LevelTrigger, param2) == 312, "layout");
static_assert(offsetof(LevelTrigger, repeatsLeft) == 440, "layout");
static_assert(offsetof(LevelTrigger, repeatable) == 445, "layout");
static_assert(offsetof(LevelTrigger, fireOnLeave) == 446, "layout");
static_assert(offsetof(LevelTrigger, entered) == 447, "layout");
static_assert(offsetof(LevelTrigger, conditions) == 576, "layout");
static_assert(offsetof(LevelTrigger, startAtMinute) == 768, "layout");
static_assert(offsetof(LevelTrigger, timeInsideVariable) == 772, "layout");
static_assert(offsetof(LevelTrigger, conditionsGateEntry) == 788, "layout");
static_assert(offsetof(LevelTrigger, linkedPersonOnly) == 789, "layout");
static_assert(offsetof(LevelTrigger, linkedPerson) == 792, "layout");
static_assert(offsetof(LevelTrigger, param3) == 796, "layout");
static_assert(offsetof(LevelTrigger, pauseAfter) == 924, "layout");
static_assert(offsetof(LevelTrigger, ignorePersons) == 1052, "layout");
static_assert(offsetof(LevelTrigger, conditionsStart) == 1055, "layout");
static_assert(offsetof(LevelTrigger, zoneKind) == 1056, "layout");
static_assert(offsetof(LevelTrigger, scriptFile) == 1073, "layout");
static_assert(offsetof(LevelTrigger, param4) == 1204, "layout");
static_assert(offsetof(LevelTrigger, lookAtStart) == 1336, "layout");
static_assert(offsetof(LevelTrigger, lookAngle) == 1340, "layout");
static_assert(offsetof(LevelTrigger, lookDistance) == 1344, "layout");
static_assert(offsetof(LevelTrigger, insidePerson) == 1348, "layout");
static_assert(offsetof(LevelTrigger, enterTime) == 1352, "layout");
static_assert(offsetof(LevelTrigger, timeInside) == 1356, "layout");
static_assert(offsetof(LevelTrigger, occupied) == 1360, "layout");
static_assert(offsetof(LevelTrigger, zoneInverse) == 1364, "layout");
static_assert(offsetof(LevelTrigger, radiusSquared) == 1428, "layout");
static_assert(offsetof(LevelTrigger, waitForDialog) == 1432, "layout");
static_assert(offsetof(LevelTrigger, waitForFade) == 1433, "layout");
static_assert(offsetof(LevelTrigger, fadeTarget) == 1436, "layout");

// Fills `row` from a scene-file record of `size` bytes: the row is zero-filled
// and the first min(size, 1440) bytes are copied (a shorter, older record
// keeps zeros in its tail; a longer one is cut). The caller prepares the row
// with PrepareLevelTrigger afterwards.
void ReadLevelTriggerRecord(LevelTrigger& row, const void* data, size_t size);
// Writes the row's 1440-byte image (the record a scene writer stores).
void WriteLevelTriggerRecord(const LevelTrigger& row, uint8_t out[kLevelTriggerSize]);
// Preparation of a row right after it is read: yaw to radians, box corners
// ordered, radius squared, absolute box corners and the box's inverse matrix.
void PrepareLevelTrigger(LevelTrigger& row);

// The level's trigger table, replaced as a whole at level load.
extern std::vector<LevelTrigger> TriggerTable;
// The name the main loop uses for the same table.
extern std::vector<LevelTrigger>& LevelTriggers;
// Gates the whole trigger update (set by the level load, cleared by the
// benchmark end and the menu).
extern std::atomic<int32_t> TriggersEnabled;

// Game variables. Index out of range: reads answer -1, writes do nothing.
constexpr int kGlobalFlagCount = 2048;
constexpr int kLocalFlagCount = 1024;
extern std::atomic<int32_t> GlobalFlags[kGlobalFlagCount];
extern std::atomic<int32_t> LocalFlags[kLocalFlagCount];
int32_t GetGlobalFlag(int32_t index);
void SetGlobalFlag(int32_t index, int32_t value);
int32_t GetLocalFlag(int32_t index);
void SetLocalFlag(int32_t index, int32_t value);
void ClearGlobalFlags();
void ClearLocalFlags();

// Delayed trigger timers (256, zeroed with the game state). The saved form is
// 24 bytes (four 32-bit words, two floats); lastTime is kept as a double here
// so that the countdown does not drift when SceneClock grows large.
struct TriggerTimer {
  int32_t active = 0;
  int32_t kind = 0;    // 0 set a game variable, 2 toggle a trigger
  int32_t target = 0;  // game-variable index (kind 0) or trigger index (kind 2)
  int32_t value = 0;   // stored by kind 0
  double lastTime = 0.0;   // SceneClock at the previous update
  float remaining = 0.0f;  // seconds of game time left
};
constexpr int kTriggerTimerCount = 256;
extern TriggerTimer TriggerTimers[kTriggerTimerCount];
void ClearTriggerTimers();
void StartTriggerTimer(int32_t target, int32_t value, uint32_t delaySeconds, bool toggle);
void UpdateTriggerTimers();

// The in-game calendar. Month lengths: even months 31 days, odd months 30.
struct GameClockState {
  float year = 2002.0f;
  float month = 9.0f;  // 1..12
  float day = 29.0f;   // 1..31
  float hour = 10.0f;  // 0..23
  float minute = 0.0f;
  float seconds = 0.0f;
  float previousSeconds = 0.0f;
};
extern GameClockState GameClock;
// Per-frame step after SceneClock has advanced (uses PreviousSceneClock).
void AdvanceGameClock();
// Advances the calendar by `seconds` of game time (AdvanceGameClock's body).
void AdvanceGameClockBy(double seconds);

// Tests of a trigger.
bool TriggerConditionsHold(const LevelTrigger& t, uint8_t* anySet = nullptr);
bool TriggerConditionsHold(int32_t trigger, uint8_t* anySet = nullptr);
bool PointInTriggerZone(const float point[3], const LevelTrigger& t);
bool PointInTriggerZone(const float point[3], int32_t trigger);
bool TriggerLookAtHolds(LevelTrigger& t);

// Starts trigger `index` as a level-object hit or destruction link does:
// when the conditions hold and repeatsLeft is non-zero, a positive
// repeatsLeft is decremented, an idle trigger's cursor is rewound and it runs.
// Main thread only; out-of-range indices do nothing.
void StartLinkedTrigger(int32_t index);
// Thread-safe request of the same start from any thread (the game worker's
// physics step); UpdateTriggers applies pending requests in order at its start.
void RequestTriggerStart(int32_t index);
// Applies the pending requests now (UpdateTriggers calls this).
void DrainTriggerStartRequests();

// Per-frame trigger update, then RunTriggerActions. Main loop only.
void UpdateTriggers();

/*
 * Decides each frame which level triggers start, and keeps the flags, timers and game clock that
 * go with them. UpdateTriggers drains the start requests, walks TriggerTable, where the time, the
 * camera view, conditions or a person entering or leaving can mark a row as running, and then
 * calls RunTriggerActions. A row has to pass through PrepareLevelTrigger once before its zone can
 * be tested. Flags are atomics and start requests go through a locked list, but the table has no
 * lock, so code that changes rows has to stay on one thread.
 */
#include "world/LevelTrigger.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/ConsoleVars.h"
#include "core/DebugQueues.h"
#include "persons/PersonTable.h"
#include "base/winapi/d3dx_math.h"
#include "device/FrameClock.h"
#include "device/CameraState.h"
#include "world/TriggerActions.h"
#include "world/CollisionQueries.h"

std::vector<LevelTrigger> TriggerTable;
// A second name for the same vector, not a copy.
std::vector<LevelTrigger>& LevelTriggers = TriggerTable;
std::atomic<int32_t> TriggersEnabled{0};

// Accessed with relaxed order: a reader gets a whole value, but two flags written one after the
// other may be seen in either order by another thread.
std::atomic<int32_t> GlobalFlags[kGlobalFlagCount];
std::atomic<int32_t> LocalFlags[kLocalFlagCount];
TriggerTimer TriggerTimers[kTriggerTimerCount];
GameClockState GameClock;

namespace {

// The pointer is into the vector, so it must not be kept across anything that adds or removes
// rows.
LevelTrigger* TriggerAt(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= TriggerTable.size()) return nullptr;
  return &TriggerTable[static_cast<size_t>(index)];
}

double SceneNow() { return SceneClock.load(std::memory_order_relaxed); }

}  // namespace

// ---------------------------------------------------------------------------
// Record image and preparation

void ReadLevelTriggerRecord(LevelTrigger& row, const void* data, size_t size) {
  // Resetting first gives the tail of a short record its default values; bytes beyond
  // kLevelTriggerSize are ignored.
  row = LevelTrigger{};
  if (!data) return;
  std::memcpy(&row, data, size < kLevelTriggerSize ? size : kLevelTriggerSize);
}

void WriteLevelTriggerRecord(const LevelTrigger& row, uint8_t out[kLevelTriggerSize]) {
  // A raw byte copy, so the order and sizes of the leading LevelTrigger fields are the record
  // layout and cannot be changed freely.
  std::memcpy(out, &row, kLevelTriggerSize);
}

// Must run exactly once per loaded row: a second run would convert the yaw again and, for a box,
// add the centre again.
void PrepareLevelTrigger(LevelTrigger& row) {
  row.entered = 0;
  // Degrees to radians: 90 becomes about 1.5708.
  row.yaw = row.yaw * 0.017453292f;
  for (int axis = 0; axis < 3; ++axis) {
    if (row.boxMax[axis] < row.boxMin[axis]) {
      const float swap = row.boxMax[axis];
      row.boxMax[axis] = row.boxMin[axis];
      row.boxMin[axis] = swap;
    }
  }
  // Taken after the swap and before the centre is added, while boxMax[0] is still a plain radius:
  // 50 gives 2500.
  row.radiusSquared = row.boxMax[0] * row.boxMax[0];
  // Kinds other than 0 keep their sizes relative to the centre; PointInTriggerZone reads boxMax[1]
  // of kind 1 as a height.
  if (row.zoneKind != 0) return;
  for (int axis = 0; axis < 3; ++axis) {
    row.boxMin[axis] += row.centre[axis];
    row.boxMax[axis] += row.centre[axis];
  }
  // Moves the centre to the origin, turns by the negative yaw and moves back. A world point sent
  // through the product can be compared with the unrotated box, whose limits were just made world
  // coordinates.
  D3DXMATRIX toCentre, rotation, back, product;
  D3DXMatrixTranslation(&toCentre, -row.centre[0], -row.centre[1], -row.centre[2]);
  D3DXMatrixRotationY(&rotation, -row.yaw);
  D3DXMatrixTranslation(&back, row.centre[0], row.centre[1], row.centre[2]);
  D3DXMatrixMultiply(&product, &toCentre, &rotation);
  D3DXMatrixMultiply(&product, &product, &back);
  std::memcpy(row.zoneInverse, &product._11, sizeof(row.zoneInverse));
}

// ---------------------------------------------------------------------------
// Game variables

int32_t GetGlobalFlag(int32_t index) {
  // -1 also stands for a bad index, so a caller cannot tell it from a flag that holds -1.
  if (index < 0 || index >= kGlobalFlagCount) return -1;
  return GlobalFlags[index].load(std::memory_order_relaxed);
}

void SetGlobalFlag(int32_t index, int32_t value) {
  if (index < 0 || index >= kGlobalFlagCount) return;
  GlobalFlags[index].store(value, std::memory_order_relaxed);
}

int32_t GetLocalFlag(int32_t index) {
  if (index < 0 || index >= kLocalFlagCount) return -1;
  return LocalFlags[index].load(std::memory_order_relaxed);
}

void SetLocalFlag(int32_t index, int32_t value) {
  if (index < 0 || index >= kLocalFlagCount) return;
  LocalFlags[index].store(value, std::memory_order_relaxed);
}

void ClearGlobalFlags() {
  for (auto& flag : GlobalFlags) flag.store(0, std::memory_order_relaxed);
}

void ClearLocalFlags() {
  for (auto& flag : LocalFlags) flag.store(0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Conditions, zones, look-at

bool TriggerConditionsHold(const LevelTrigger& t, uint8_t* anySet) {
  // With both switches off the conditions count as met and anySet is not written, so the caller
  // must set it beforehand.
  if (!t.conditionsGateEntry && !t.conditionsStart) return true;
  if (anySet) *anySet = 0;
  for (const TriggerCondition& c : t.conditions) {
    const int32_t bankSize = c.kind == 2 ? kLocalFlagCount : kGlobalFlagCount;
    // A condition on a variable outside its bank is skipped, not failed; the remaining ones must
    // still hold together.
    if (c.variable < 0 || c.variable >= bankSize) continue;
    // Set before the comparison, so anySet can be 1 even when the result is false.
    if (c.kind != 0 && anySet) *anySet = 1;
    switch (c.kind) {
      // Kinds 1 and 2 ask for equality with a global or a local flag, kind 3 for a global flag of
      // at least the value, kind 4 for one of at most the value.
      case 1:
        if (GetGlobalFlag(c.variable) != static_cast<int32_t>(c.value)) return false;
        break;
      case 2:
        if (GetLocalFlag(c.variable) != static_cast<int32_t>(c.value)) return false;
        break;
      case 3:  // unsigned: a negative variable counts as very large
        if (static_cast<uint32_t>(GetGlobalFlag(c.variable)) < c.value) return false;
        break;
      case 4:
        // Unsigned as well: a flag of -1 counts as 4294967295 and fails a limit of 10.
        if (static_cast<uint32_t>(GetGlobalFlag(c.variable)) > c.value) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// A bad index gives false and leaves anySet alone.
bool TriggerConditionsHold(int32_t trigger, uint8_t* anySet) {
  const LevelTrigger* t = TriggerAt(trigger);
  return t && TriggerConditionsHold(*t, anySet);
}

bool PointInTriggerZone(const float point[3], const LevelTrigger& t) {
  switch (t.zoneKind) {
    case 0: {
      D3DXMATRIX inverse;
      std::memcpy(&inverse._11, t.zoneInverse, sizeof(t.zoneInverse));
      D3DXVECTOR3 p(point[0], point[1], point[2]), q;
      D3DXVec3TransformCoord(&q, &p, &inverse);
      // Strict comparisons: a point on a face is outside, and a box without thickness on some axis
      // holds no point. The round zones below include their edge.
      return t.boxMin[0] < q.x && q.x < t.boxMax[0] && t.boxMin[1] < q.y && q.y < t.boxMax[1] &&
             t.boxMin[2] < q.z && q.z < t.boxMax[2];
    }
    case 1: {
      // boxMax[1] is the full height around the centre: 100 allows 50 up and 50 down.
      if (std::fabs(point[1] - t.centre[1]) > t.boxMax[1] * 0.5f) return false;
      const float dx = point[0] - t.centre[0], dz = point[2] - t.centre[2];
      return dx * dx + dz * dz <= t.radiusSquared;
    }
    case 2: {
      const float dx = point[0] - t.centre[0], dy = point[1] - t.centre[1], dz = point[2] - t.centre[2];
      return dx * dx + dy * dy + dz * dz <= t.radiusSquared;
    }
    default:
      return false;
  }
}

bool PointInTriggerZone(const float point[3], int32_t trigger) {
  const LevelTrigger* t = TriggerAt(trigger);
  return t && PointInTriggerZone(point, *t);
}

// Needs three things at once: the eye is within lookDistance of the centre, the view direction is
// less than lookAngle away from it, and no obstacle blocks the ray between them.
bool TriggerLookAtHolds(LevelTrigger& t) {
  const float* eye = CameraState.eye;
  const float* look = CameraState.target;
  D3DXVECTOR3 toCentre(t.centre[0] - eye[0], t.centre[1] - eye[1], t.centre[2] - eye[2]);
  D3DXVECTOR3 view(look[0] - eye[0], look[1] - eye[1], look[2] - eye[2]);
  const float distance = D3DXVec3Length(&toCentre);
  D3DXVECTOR3 a, b;
  D3DXVec3Normalize(&a, &toCentre);
  D3DXVec3Normalize(&b, &view);
  float dot = D3DXVec3Dot(&a, &b);
  // Rounding can push the dot product of two unit vectors just past 1, where acos would return
  // NaN.
  if (dot > 1.0f) dot = 1.0f;
  if (dot < -1.0f) dot = -1.0f;
  const float angle = std::acos(dot) * 57.295776f;
  // Drawn before the tests so that the measured values show even when the look-at fails.
  if (cv::aidebug) {
    char line[128];
    std::snprintf(line, sizeof(line), "current distance = %f, angle = %f", distance, angle);
    // World-position script texts in (0.5, 0.5, 0).
    const DWORD colour = D3DCOLOR_ARGB(255, 127, 127, 0);
    const D3DXVECTOR3 centre(t.centre[0], t.centre[1], t.centre[2]);
    DrawScriptText(line, centre, colour, kDebugTextWorld);
    std::snprintf(line, sizeof(line), "need distance = %f, angle = %f", t.lookDistance, t.lookAngle);
    DrawScriptText(line, centre + D3DXVECTOR3(0, 30.0f, 0), colour, kDebugTextWorld);
  }
  if (distance > t.lookDistance) return false;
  // Written as a negated "less than" so that a NaN angle fails too.
  if (!(angle < t.lookAngle)) return false;
  // The ray comes last, so it is cast only when distance and angle already fit.
  return !RayBlocked(eye, t.centre, 7);
}

// ---------------------------------------------------------------------------
// Per-frame update

namespace {

bool PersonEligible(const PersonRecord& p) {
  return p.inUse && p.sceneByte128 && p.sceneByte164 && !p.dead && !p.excluded;
}

// The point tested for person p: its position raised by `lift`, or the main
// hero's camera position while a camera path plays.
void PersonTestPoint(const PersonRecord& p, float lift, float out[3]) {
  // While a camera path plays, p is ignored and each person is tested at the same point.
  if (CameraPathActive.load(std::memory_order_relaxed) != 0) {
    out[0] = MainHeroCameraPos.x.load(std::memory_order_relaxed);
    out[1] = MainHeroCameraPos.y.load(std::memory_order_relaxed) + lift;
    out[2] = MainHeroCameraPos.z.load(std::memory_order_relaxed);
  } else {
    out[0] = p.position[0];
    out[1] = p.position[1] + lift;
    out[2] = p.position[2];
  }
}

// A point on a box's bottom face is outside, so the lift lets a person standing level with that
// face count as inside.
constexpr float kEnterLift = 10.0f;
constexpr float kLeaveLift = 20.0f;

void TestPersonEntering(LevelTrigger& t, int32_t index, const PersonRecord& person) {
  if (!PersonEligible(person)) return;
  float point[3];
  PersonTestPoint(person, kEnterLift, point);
  if (!PointInTriggerZone(point, t)) return;
  if (t.conditionsGateEntry && !t.conditionsStart && !TriggerConditionsHold(t, nullptr)) return;
  // Set before the repeat check, so a trigger with no repeats left still shows that someone is in
  // its zone.
  t.occupied = 1;
  if (t.repeatsLeft == 0) return;
  // A negative count is not reduced and therefore means no limit; 0 means used up.
  if (t.repeatsLeft > 0) --t.repeatsLeft;
  // A trigger that is not repeatable disarms on its first entry, and UpdateTrigger then no longer
  // tests persons against it.
  if (!t.repeatable) t.armed = 0;
  const double now = SceneNow();
  if (t.entered) {
    t.timeInside = static_cast<float>(now - t.enterTime);
    // Index 0 means no variable here, though it is a valid flag elsewhere. The time is truncated:
    // 3.7 is stored as 3.
    if (t.timeInsideVariable >= 1 && t.timeInsideVariable < kGlobalFlagCount)
      SetGlobalFlag(t.timeInsideVariable, static_cast<int32_t>(t.timeInside));
  } else {
    t.enterTime = static_cast<float>(now);
    t.timeInside = 0.0f;
  }
  // Entering only records the person here; UpdateTrigger starts the trigger once that person is
  // out of the zone.
  if (t.fireOnLeave) {
    t.entered = 1;
    t.insidePerson = index;
  } else if (!t.running) {
    t.running = 1;
    t.cursor = 0;
    t.pauseLength = 0.0f;
    t.entered = 1;
    t.insidePerson = index;
  }
}

void UpdateTrigger(LevelTrigger& t) {
  // Rebuilt on each update: the person tests at the end set it again.
  t.occupied = 0;
  if (t.disabled) return;
  // When anySet ends up 1 with condResult false, the person tests are skipped, so unmet start
  // conditions also keep persons from starting the trigger.
  uint8_t anySet = 0;
  bool condResult = false;
  if (!t.running && t.repeatable) t.cursor = 0;

  // Starts of an idle trigger.
  if (!t.running && !(t.entered && !t.repeatable)) {
    const double now = SceneNow();
    // Minutes against a clock in seconds: 2 starts the trigger once the scene clock reaches 120.
    if (t.startAtMinute > 0 && static_cast<double>(t.startAtMinute) * 60.0 <= now) {
      t.running = 1;
      t.enterTime = static_cast<float>(now);
      t.timeInside = 0.0f;
      // The timed start fires once; left set it would start the trigger again
      // every frame after its list ends.
      t.startAtMinute = 0;
    }
    if (t.lookAtStart && !t.running && TriggerLookAtHolds(t) && t.armed == 1) {
      t.running = 1;
      t.cursor = 0;
      t.entered = 1;
    }
    if (t.conditionsStart) {
      condResult = TriggerConditionsHold(t, &anySet);
      // anySet is required because an empty condition list also holds and would start the trigger
      // without cause.
      if (condResult && anySet) {
        if (t.repeatsLeft != 0) {
          if (t.repeatsLeft > 0) --t.repeatsLeft;
          t.cursor = 0;
          t.running = 1;
        }
        if (!t.entered) {
          t.enterTime = static_cast<float>(now);
          t.timeInside = 0.0f;
        }
      }
    }
  }

  // A person that entered a fire-on-leave zone has left it.
  if (!t.running && t.fireOnLeave && t.entered && !t.disabled) {
    // If the person's record is gone nothing happens, and entered stays set.
    if (const PersonRecord* person = GetPersonRecord(t.insidePerson)) {
      float point[3];
      PersonTestPoint(*person, kLeaveLift, point);
      if (!PointInTriggerZone(point, t) && t.lookAtStart == 0) {
        if (t.conditionsGateEntry && !t.conditionsStart)
          condResult = TriggerConditionsHold(t, &anySet);
        else
          condResult = true;
        // When the conditions fail, entered stays 1, so leaving is tested again on the next update
        // and the trigger can start later.
        if (condResult && !t.running) {
          t.running = 1;
          t.cursor = 0;
          t.pauseLength = 0.0f;
          // Cleared so that the next entry counts as a new one with a fresh enter time.
          t.entered = 0;
        }
      }
    }
  }

  // Persons entering the zone.
  if (!t.armed || t.ignorePersons || !(anySet == 0 || condResult)) return;
  if (t.linkedPersonOnly) {
    if (const PersonRecord* person = GetPersonRecord(t.linkedPerson))
      TestPersonEntering(t, t.linkedPerson, *person);
    return;
  }
  const int32_t count = GetPersonCount();
  for (int32_t p = 0; p < count; ++p)
    if (const PersonRecord* person = GetPersonRecord(p)) TestPersonEntering(t, p, *person);
}

std::mutex StartRequestLock;
std::vector<int32_t> StartRequests;

}  // namespace

void StartLinkedTrigger(int32_t index) {
  LevelTrigger* t = TriggerAt(index);
  if (!t || !TriggerConditionsHold(*t, nullptr) || t->repeatsLeft == 0) return;
  if (t->repeatsLeft > 0) --t->repeatsLeft;
  // A trigger that is already running goes on from its cursor instead of starting over, though the
  // repeat is spent.
  if (!t->running) t->cursor = 0;
  t->running = 1;
}

void RequestTriggerStart(int32_t index) {
  std::lock_guard<std::mutex> hold(StartRequestLock);
  StartRequests.push_back(index);
}

void DrainTriggerStartRequests() {
  std::vector<int32_t> pending;
  {
    // The list is swapped out under the lock and worked through without it, so a request made
    // meanwhile neither waits nor gets lost; it stays for the next drain.
    std::lock_guard<std::mutex> hold(StartRequestLock);
    pending.swap(StartRequests);
  }
  for (int32_t index : pending) StartLinkedTrigger(index);
}

void UpdateTriggers() {
  // Done before the enabled check, so requests are handled even while triggers are off and do not
  // pile up.
  DrainTriggerStartRequests();
  if (!TriggersEnabled.load()) return;
  // A trigger update may not grow the table, but index access keeps each row
  // valid even if an action replaced it.
  for (size_t i = 0; i < TriggerTable.size(); ++i) UpdateTrigger(TriggerTable[i]);
  // Comes after the loop, so rows started in this update are already marked when the actions run.
  RunTriggerActions();
}

// ---------------------------------------------------------------------------
// Timers

void ClearTriggerTimers() {
  for (TriggerTimer& timer : TriggerTimers) timer = TriggerTimer();
}

void StartTriggerTimer(int32_t target, int32_t value, uint32_t delaySeconds, bool toggle) {
  // Takes the first free slot; when none is free the request is dropped without notice. target is
  // a trigger index for a toggle and a global flag index otherwise.
  for (TriggerTimer& timer : TriggerTimers) {
    if (timer.active) continue;
    timer.active = 1;
    timer.kind = toggle ? 2 : 0;
    timer.target = target;
    timer.value = value;
    timer.lastTime = SceneNow();
    timer.remaining = static_cast<float>(delaySeconds);
    return;
  }
}

void UpdateTriggerTimers() {
  const double now = SceneNow();
  for (TriggerTimer& timer : TriggerTimers) {
    if (!timer.active) continue;
    // Each timer subtracts the time since its own last update, so uneven frames do not matter: a
    // delay of 5 updated every 2 seconds goes 3, 1, -1 and fires the third time.
    timer.remaining -= static_cast<float>(now - timer.lastTime);
    timer.lastTime = now;
    if (timer.remaining > 0.0f) continue;
    timer.active = 0;
    if (timer.kind == 2) {
      LevelTrigger* t = TriggerAt(timer.target);
      if (!t) continue;
      // A toggle stops a running trigger without conditions, but starts an idle one only if its
      // conditions hold and repeats are left. The timer is used up either way.
      if (t->running) {
        t->running = 0;
      } else if (TriggerConditionsHold(*t, nullptr) && t->repeatsLeft != 0) {
        if (t->repeatsLeft > 0) --t->repeatsLeft;
        t->cursor = 0;
        t->running = 1;
      }
    } else {
      SetGlobalFlag(timer.target, timer.value);
    }
  }
}

// ---------------------------------------------------------------------------
// Game clock

void AdvanceGameClockBy(double elapsed) {
  GameClockState& c = GameClock;
  // Even months have 31 days and odd months 30; the month at entry decides.
  const float daysInMonth = (static_cast<int32_t>(c.month) % 2 == 0) ? 31.0f : 30.0f;
  c.previousSeconds = c.seconds;
  c.seconds = static_cast<float>(c.seconds + elapsed);
  while (c.seconds >= 60.0f) {
    c.seconds -= 60.0f;
    // Lowered together with seconds so that their difference stays the elapsed time: 59.5 plus 1
    // ends as 0.5 with a previous value of -0.5.
    c.previousSeconds -= 60.0f;
    c.minute += 1.0f;
    if (c.minute >= 60.0f) {
      c.minute = 0.0f;
      c.hour += 1.0f;
      if (c.hour >= 24.0f) {
        c.hour = 0.0f;
        c.day += 1.0f;
        // Days and months count from 1, so they wrap only after passing their last value, unlike
        // hours and minutes.
        if (c.day > daysInMonth) {
          c.day = 1.0f;
          c.month += 1.0f;
          if (c.month > 12.0f) {
            c.month = 1.0f;
            c.year += 1.0f;
          }
        }
      }
    }
  }
}

// Call it once per step of the scene clock; a second call in the same step would add the same
// interval again.
void AdvanceGameClock() { AdvanceGameClockBy(SceneNow() - PreviousSceneClock.load(std::memory_order_relaxed)); }

/*
 * Keeps two tables under one index, the trigger records as read and their run-time rows. The order
 * is to reset both, fill a row's bytes, then prepare that row; a reset ends the validity of row
 * pointers taken before it.
 */
#include "world/SceneTriggers.h"

#include "world/Triggers.h"

std::vector<SceneTriggerRecord> SceneTriggerRecords;

void ResetSceneTriggers(uint32_t count) {
  SceneTriggerRecords.assign(count, SceneTriggerRecord());
  LevelTriggers.assign(count, LevelTrigger());
}

uint8_t* SceneTriggerRowBytes(uint32_t index) {
  return index < SceneTriggerRecords.size() ? SceneTriggerRecords[index].bytes : nullptr;
}

void PrepareSceneTriggerRow(uint32_t index) {
  if (index >= SceneTriggerRecords.size() || index >= LevelTriggers.size()) return;
  const SceneTriggerRecord& r = SceneTriggerRecords[index];
  LevelTriggers[index].running = r.U8(2);
  LevelTriggers[index].cursor = 0;
}

uint32_t SceneTriggerCount() { return static_cast<uint32_t>(LevelTriggers.size()); }

bool StartLinkedTrigger(int32_t trigger) {
  if (trigger < 0 || static_cast<uint32_t>(trigger) >= SceneTriggerCount()) return false;
  if (static_cast<uint32_t>(trigger) >= SceneTriggerRecords.size()) return false;
  SceneTriggerRecord& r = SceneTriggerRecords[trigger];
  const int32_t repeats = r.I32(kTriggerRepeatsLeft);
  if (repeats == 0) return false;
  // A count of 1 allows one more start and then refuses at 0, while a negative count never runs
  // down. A trigger that is already running still spends a repeat but keeps its cursor.
  if (repeats > 0) r.SetI32(kTriggerRepeatsLeft, repeats - 1);
  LevelTrigger& t = LevelTriggers[trigger];
  if (!t.running) t.cursor = 0;
  t.running = 1;
  return true;
}

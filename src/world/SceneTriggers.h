// The scene file's trigger section and the level objects' trigger links, in
// one place so that they follow the trigger rows' owner: today the records
// are kept as 1440-byte images beside the main loop's trigger list.
#pragma once

#include <cstdint>
#include <vector>

#include "world/SceneRecords.h"

using SceneTriggerRecord = RecordImage<1440>;
// The trigger records as read (one per trigger of LevelTriggers).
extern std::vector<SceneTriggerRecord> SceneTriggerRecords;
constexpr size_t kTriggerRepeatsLeft = 440;

// Replaces the level's triggers by count zero-filled rows.
void ResetSceneTriggers(uint32_t count);
// The row image that the file record is read into (zero-filled).
uint8_t* SceneTriggerRowBytes(uint32_t index);
// Prepares the row after its record is read.
void PrepareSceneTriggerRow(uint32_t index);
uint32_t SceneTriggerCount();

// Starts a trigger linked from a level object: when the index is below the
// trigger count, its conditions hold and its repeatsLeft is non-zero:
// repeatsLeft is decremented when positive, an idle trigger's cursor := 0
// and running := 1. False when it did not start.
bool StartLinkedTrigger(int32_t trigger);

// Person services the game worker and the level start use.
#pragma once

#include <cstdint>
#include <vector>

struct PersonRecord {
  uint8_t inUse = 0;
  uint8_t active = 0;
  uint8_t stepFlag = 0;     // per-step flag, cleared after every game step
  int32_t restoreWord = 0;  // cleared by the same-level restore
  uint8_t restoreByte = 0;  // cleared by the same-level restore
};
// The person list (records the game updates).
extern std::vector<PersonRecord*> PersonList;

// Per-frame update of every person.
void UpdatePersons();
// Clears each living, active person's alarm flag.
void ResetPersonsAlarmFlag();
// Deletes every entry of the drawable model instance list.
void ReleaseModelInstances();
// Clears the two fields of every person record that a same-level restore resets.
void ClearPersonRestoreFields();

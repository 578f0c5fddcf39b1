/*
 * Places a person by claiming a table slot and giving it a model, position and heading; a failure
 * returns -1 before the record is changed.
 */
#include "persons/ScenePersons.h"

#include "persons/PersonTable.h"
#include "persons/SceneModels.h"

int CreatePerson(const char* modelFile, const float position[3], float heading, int fixedSlot, bool, bool, int) {
  int slot = -1;
  if (fixedSlot >= 0) {
    if (fixedSlot < kPersonTableSize && PersonTable[fixedSlot]) slot = fixedSlot;
  } else {
    // The search starts at PersonCount, so a slot below it is only taken when asked for by number.
    for (int i = PersonCount < 0 ? 0 : PersonCount; i < kPersonTableSize; ++i) {
      if (PersonTable[i] && !PersonTable[i]->inUse) {
        slot = i;
        break;
      }
    }
  }
  if (slot < 0) return -1;
  const int model = GetOrLoadModel(modelFile, 0);
  if (model < 0) return -1;
  PersonRecord* person = PersonTable[slot];
  person->modelIndex = model;
  for (int i = 0; i < 3; ++i) person->position[i] = position[i];
  person->heading = heading;
  person->inUse = 1;
  person->active = 1;
  PersonList.push_back(person);
  if (slot + 1 > PersonCount) PersonCount = slot + 1;
  return slot;
}

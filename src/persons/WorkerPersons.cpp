#include "persons/WorkerPersons.h"

std::vector<PersonRecord*> PersonList;

// No person animation or models exist yet.
void UpdatePersons() {}
void ResetPersonsAlarmFlag() {}
void ReleaseModelInstances() {}

void ClearPersonRestoreFields() {
  for (PersonRecord* person : PersonList) {
    if (!person) continue;
    person->restoreWord = 0;
    person->restoreByte = 0;
  }
}

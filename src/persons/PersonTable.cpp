#include "persons/PersonTable.h"

#include <cstring>

PersonRecord* PersonTable[kPersonTableSize] = {};
int32_t PersonCount = 0;
std::vector<PersonRecord*> PersonList;
int32_t MainHeroPersons[4] = {-1, -1, -1, -1};

std::string PersonModelFile(const PersonRecord& person) {
  const char* head = reinterpret_cast<const char*>(&person);
  return std::string(head, strnlen(head, 128));
}

PersonRecord* AllocatePersonSlot(int slot) {
  if (slot < 0 || slot >= kPersonTableSize) return nullptr;
  if (!PersonTable[slot]) PersonTable[slot] = new PersonRecord();
  else *PersonTable[slot] = PersonRecord();
  return PersonTable[slot];
}

void ReleasePersonTable() {
  PersonList.clear();
  for (PersonRecord*& record : PersonTable) {
    delete record;
    record = nullptr;
  }
  PersonCount = 0;
}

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

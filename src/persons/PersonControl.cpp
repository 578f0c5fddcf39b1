#include "persons/PersonControl.h"

#include "persons/PersonTable.h"

int8_t GroupRelations[64][64];
RecordedCalls<PersonControlCall> PersonControlCalls;

void LoadGroupRelations(const char*) {}

int32_t GetGroupRelation(int32_t person, int32_t other) {
  const PersonRecord* a = GetPersonRecord(person);
  const PersonRecord* b = GetPersonRecord(other);
  if (!a || !b) return 0;
  if (a->RelationGroup == b->RelationGroup) return 1;
  if (a->RelationGroup < 0 || a->RelationGroup >= 64 || b->RelationGroup < 0 || b->RelationGroup >= 64) return 0;
  return GroupRelations[a->RelationGroup][b->RelationGroup];
}

bool PersonGroupNoContact(int32_t) { return false; }

void PlayPersonIdle(int32_t person) { PersonControlCalls.Add({PersonControlCall::kIdle, person, -1}); }

void PlayPersonSound(int32_t list, int32_t person, int32_t, int32_t) {
  PersonControlCalls.Add({PersonControlCall::kSound, person, list});
}

bool TryPersonSideStepEitherWay(int32_t person) {
  PersonControlCalls.Add({PersonControlCall::kSideStepEitherWay, person, -1});
  return false;
}

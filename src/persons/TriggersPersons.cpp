#include "persons/TriggersPersons.h"

#include "Entity/Ability/AnimationAb.h"


std::vector<TriggerPersonFields> TriggerPersons;

int32_t GetPersonCount() { return PersonCount < kPersonTableSize ? PersonCount : kPersonTableSize; }

TriggerPersonFields* GetTriggerPerson(int32_t p) {
  if (p < 0 || p >= GetPersonCount() || !PersonTable[p]) return nullptr;
  while (TriggerPersons.size() <= static_cast<size_t>(p)) {
    // A slot's saved position starts where its person stands.
    const size_t slot = TriggerPersons.size();
    TriggerPersons.emplace_back();
    if (const PersonRecord* r = PersonTable[slot])
      for (int i = 0; i < 3; ++i) TriggerPersons.back().savedPosition[i] = r->position[i];
  }
  TriggerPersonFields& fields = TriggerPersons[static_cast<size_t>(p)];
  fields.record = PersonTable[p];
  return &fields;
}

void ResetTriggerPersons() { TriggerPersons.clear(); }

// Minimal person operations: they act on the fields above as far as these
// carry the state; the animation, path and physics work is the person
// subsystem's.
void StartPersonAnimationDirect(int32_t person, int32_t animation, float) {
  if (TriggerPersonFields* p = GetTriggerPerson(person)) p->record->FirstAnimState.Animation = animation;
}

void SharePersonGroupValue(int32_t) {}

void StopPersonWeaponEmitters(int32_t, int32_t) {}
void ApplyPersonImpulse(int32_t, const float*, float, const float*) {}
void NotifyPersonDied(int32_t) {}

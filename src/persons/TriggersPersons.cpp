#include "persons/TriggersPersons.h"

#include "Entity/Ability/AnimationAb.h"

#include <cmath>
#include <utility>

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
  if (TriggerPersonFields* p = GetTriggerPerson(person)) p->layer1Animation = animation;
}

bool SetPersonAnimationIfPresent(int32_t person, int32_t animation, int32_t, float, int32_t layerMode) {
  TriggerPersonFields* p = GetTriggerPerson(person);
  if (!p || animation < 0) return false;
  if (layerMode == 2) p->layer2Animation = animation; else p->layer1Animation = animation;
  // The person's animation player plays the numbered entry of its mapping.
  RequestPersonAnimation(person, animation);
  return true;
}

bool SetPersonAnimation(int32_t person, int32_t animation, int32_t flag, float blend, int32_t layerMode, int32_t,
                        int32_t) {
  return SetPersonAnimationIfPresent(person, animation, flag, blend, layerMode);
}

void TurnPersonToPoint(int32_t person, const float point[3]) {
  TriggerPersonFields* p = GetTriggerPerson(person);
  if (!p) return;
  const float* at = p->record->position;
  p->record->heading = std::atan2(point[0] - at[0], point[2] - at[2]);
}

void MovePersonToPoint(int32_t person, const float point[3], int32_t, uint8_t, int32_t) {
  TriggerPersonFields* p = GetTriggerPerson(person);
  if (!p) return;
  for (int i = 0; i < 3; ++i) p->moveTarget[i] = point[i];
}

void MovePersonToWaypoint(int32_t, int32_t, float, uint8_t, float, float) {}
bool PersonMoveToWaypointDone(int32_t, int32_t) { return true; }

int32_t GetPersonStance(int32_t person) {
  const TriggerPersonFields* p = GetTriggerPerson(person);
  return p ? p->stance : 0;
}

void TryPersonSideStep(int32_t) {}
void TryPersonStepBack(int32_t) {}
void TryPersonStepAside(int32_t, int32_t) {}

void SwapPersonSlots(int32_t a, int32_t b) {
  if (!GetTriggerPerson(a) || !GetTriggerPerson(b)) return;
  std::swap(PersonTable[a], PersonTable[b]);
  std::swap(TriggerPersons[static_cast<size_t>(a)], TriggerPersons[static_cast<size_t>(b)]);
  TriggerPersons[static_cast<size_t>(a)].record = PersonTable[a];
  TriggerPersons[static_cast<size_t>(b)].record = PersonTable[b];
}

void SharePersonGroupValue(int32_t) {}
void SetGroupRelation(int32_t, int32_t, int32_t) {}

int32_t FindPersonItemSlot(int32_t person, int32_t tool) {
  const TriggerPersonFields* p = GetTriggerPerson(person);
  if (!p) return -1;
  for (int32_t i = 0; i < 5; ++i)
    if (p->hands[i].flag && p->hands[i].tool == tool) return i;
  return -1;
}

void DropPersonItem(int32_t person, int32_t handSlot) {
  TriggerPersonFields* p = GetTriggerPerson(person);
  if (!p || handSlot < 0 || handSlot >= 5) return;
  p->hands[handSlot] = TriggerPersonHandSlot();
}

void StopPersonWeaponEmitters(int32_t, int32_t) {}
void ApplyPersonImpulse(int32_t, const float*, float, const float*) {}
void NotifyPersonDied(int32_t) {}

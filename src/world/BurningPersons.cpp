/*
 * Manages the emitters persons carry and the fires that spread between them. The pools are filled
 * first; igniting a person then claims pairs by writing the person's index into BurnPoolOwner and
 * storing the emitter indices in the person's slots. Extinguishing reverses both sides, so the
 * slots and the owner table have to change together.
 */
#include "world/BurningPersons.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/files/FileSystem.h"
#include "persons/PersonTable.h"
#include "effects/particles/EmitterInstances.h"
#include "device/FrameClock.h"
#include "world/CollisionQueries.h"

int32_t BurnFirePool[kBurnPoolSize];
int32_t BurnSmokePool[kBurnPoolSize];
int32_t BurnPoolOwner[kBurnPoolSize];

namespace {

// Runs at program start, because zeroed arrays would read as pairs owned by person 0 instead of
// free and empty ones.
struct ClearPools {
  ClearPools() {
    for (int k = 0; k < kBurnPoolSize; ++k) BurnFirePool[k] = BurnSmokePool[k] = BurnPoolOwner[k] = -1;
  }
} clearPools;

PersonRecord* Person(int person) {
  if (person < 0 || person >= kPersonTableSize) return nullptr;
  return PersonTable[person];
}

const int kBurnSlots[6] = {0, 1, 5, 6, 7, 8};

void StartBurnInstance(int32_t index) {
  EmitterAccess e(index);
  if (!e) return;
  e->isPooled = 0;
  e->isFinished = 0;
  e->isOn = 1;
  e->alwaysVisible = 1;
  e->alwaysOn = 1;
  e->textureFrame = -1.0f;
  e->spawnCountdown = 0.0f;
}

void SetFlag(int32_t index, uint8_t EmitterInstance::*flag, uint8_t value) {
  if (EmitterAccess e{index}) (*e).*flag = value;
}

}  // namespace

void SetPersonEmitterSlot(int slot, const char* fileName, int person) {
  if (!fileName || std::strlen(fileName) < 4) return;
  PersonRecord* p = Person(person);
  if (!p || slot < 0 || slot >= kPersonEmitterSlots) return;
  // The existence test opens the file on disk (not in the package).
  FILE* f = OpenDataFile(fileName, "rb", nullptr, nullptr);
  if (!f) return;
  std::fclose(f);
  // The old instance is flagged before its index is overwritten, as the slot holds the index
  // needed to reach it. A missing file returns earlier and keeps the old emitter.
  SetFlag(p->EmitterSlotInstances[slot], &EmitterInstance::isReleased, 1);
  p->EmitterSlotInstances[slot] = LoadEmitterInstance(fileName);
}

void InitBurningPersonEmitters() {
  CreateEmitterInstances("emitters/man_fire_smoke.emt", true, false, BurnSmokePool, kBurnPoolSize);
  CreateEmitterInstances("emitters/man_fire.emt", true, false, BurnFirePool, kBurnPoolSize);
  for (int k = 0; k < kBurnPoolSize; ++k) BurnPoolOwner[k] = -1;
}

int32_t AcquireBurnSlot(int person, int32_t& smokeIndex) {
  for (int k = 0; k < kBurnPoolSize; ++k) {
    // A pair without a fire instance is never handed out, while one without smoke still is;
    // smokeIndex then becomes -1.
    if (BurnPoolOwner[k] != -1 || BurnFirePool[k] == -1) continue;
    BurnPoolOwner[k] = person;
    StartBurnInstance(BurnFirePool[k]);
    if (BurnSmokePool[k] != -1) StartBurnInstance(BurnSmokePool[k]);
    smokeIndex = BurnSmokePool[k];
    return BurnFirePool[k];
  }
  return -1;
}

void IgnitePerson(int person) {
  PersonRecord* p = Person(person);
  // Without the burning test a second ignition would claim six more pairs.
  if (!p || p->IsBurning) return;
  p->IsBurning = 1;
  p->BurnStartTime = float(SceneClock.load());
  p->BurnStrength = 2.0f;
  // Six pairs per person let 128 pairs serve 21 persons fully (126 pairs); the next gets two, and
  // its other fire slots become -1.
  for (int s : kBurnSlots) p->EmitterSlotInstances[s] = AcquireBurnSlot(person, p->SmokeSlotInstances[s]);
}

int IgniteNearbyPersons(const float point[3], float radius) {
  int count = 0;
  for (int i = 0; i < PersonCount && i < kPersonTableSize; ++i) {
    PersonRecord* p = PersonTable[i];
    if (!p || p->IsBurning || !p->inUse || !p->sceneByte128 || !p->active || p->FireExcluded) continue;
    float c[3], e[3];
    for (int k = 0; k < 3; ++k) {
      c[k] = p->position[k] + (p->Box[k] + p->Box[3 + k]) * 0.5f;
      e[k] = (p->Box[3 + k] - p->Box[k]) * 0.5f;
    }
    // This is a box grown by radius on each axis, not a sphere, so its corners reach further than
    // radius. The negated comparisons also reject NaN.
    if (!(std::fabs(point[0] - c[0]) <= e[0] + radius) || !(std::fabs(point[2] - c[2]) <= e[2] + radius) ||
        !(std::fabs(point[1] - c[1]) <= e[1] + radius))
      continue;
    // Feet, centre and top: the first segment that nothing blocks ignites.
    float target[3] = {c[0], c[1] - e[1], c[2]};
    for (int step = 0; step < 3; ++step) {
      if (!RayBlocked(point, target, 7)) {
        IgnitePerson(i);
        ++count;
        break;
      }
      // With a centre height of 90 and half height of 90, the targets are 0, 90 and 180.
      target[1] += e[1];
    }
  }
  return count;
}

void ExtinguishAllPersons() {
  for (int i = 0; i < kPersonTableSize; ++i) {
    PersonRecord* p = PersonTable[i];
    if (!p || !p->IsBurning) continue;
    // All sixteen slots are finished and emptied, including any filled by SetPersonEmitterSlot.
    for (int s = 0; s < kPersonEmitterSlots; ++s) {
      SetFlag(p->EmitterSlotInstances[s], &EmitterInstance::isFinished, 1);
      SetFlag(p->SmokeSlotInstances[s], &EmitterInstance::isFinished, 1);
      p->EmitterSlotInstances[s] = -1;
      p->SmokeSlotInstances[s] = -1;
    }
    for (int k = 0; k < kBurnPoolSize; ++k)
      if (BurnPoolOwner[k] == i) BurnPoolOwner[k] = -1;
  }
  // Also switches off and frees pairs whose owner is no longer found in the person table.
  for (int k = 0; k < kBurnPoolSize; ++k) {
    SetFlag(BurnSmokePool[k], &EmitterInstance::isOn, 0);
    SetFlag(BurnFirePool[k], &EmitterInstance::isOn, 0);
    BurnPoolOwner[k] = -1;
  }
}

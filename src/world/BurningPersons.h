// Particle emitters carried by persons: the per-person emitter slots that
// the scene file fills by emitter file name, and burning persons. Two pools
// of 128 pre-created fire and smoke instances are handed out in pairs to
// persons that catch fire; the level start puts every fire out.
#pragma once

#include <cstdint>

constexpr int kBurnPoolSize = 128;
constexpr int kPersonEmitterSlots = 16;

extern int32_t BurnFirePool[kBurnPoolSize];   // "emitters/man_fire.emt"
extern int32_t BurnSmokePool[kBurnPoolSize];  // "emitters/man_fire_smoke.emt"
extern int32_t BurnPoolOwner[kBurnPoolSize];  // person of pair k, -1 free

// Loads an emitter file into a person's emitter slot (the file must exist
// on disk); the slot's previous instance is released.
void SetPersonEmitterSlot(int slot, const char* fileName, int person);
// Fills the two pools (the weapon effects' level set-up).
void InitBurningPersonEmitters();
// Hands a free fire and smoke pair to a person; the fire instance or -1
// (smokeIndex is then left unchanged).
int32_t AcquireBurnSlot(int person, int32_t& smokeIndex);
// Sets a person on fire (slots 0, 1, 5, 6, 7 and 8 take burn pairs).
void IgnitePerson(int person);
// Sets on fire every person near the point that the point can see; how many.
int IgniteNearbyPersons(const float point[3], float radius);
// Puts every fire out (level start).
void ExtinguishAllPersons();

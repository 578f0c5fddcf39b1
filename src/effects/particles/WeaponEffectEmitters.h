// The emitter sets the weapon effects create at each level's set-up (between
// the start-up log lines "BombFirstInit start" and "BombFirstInit ok"): the
// four burn emitters ("emitters/burn.emt") that a burning corpse moves over
// its ragdoll bodies, the explosion emitter pool and the burning-person
// pools of the visual effects.
#pragma once

#include <cstdint>

constexpr int kBurnEmitterCount = 4;
// Instance indices of the burn emitters, -1 for none.
extern int32_t BurnEmitters[kBurnEmitterCount];

// Burn emitter i (0..3), -1 when out of range or not made.
int32_t BurnEmitter(int i);
// Creates the level's weapon-effect emitter sets (pooled instances); the
// burning persons' pools follow (InitBurningPersonEmitters).
void InitWeaponEffectEmitters();
// Moves an emitter to a position and restarts it: the hold (always-on) flag
// and the finished flag cleared, on, emitting, shown, its spawn timer zeroed,
// refreshed once, the hold flag set again.
void RestartEmitterAt(int32_t emitter, const float position[3]);

// The emitter sets the weapon effects create at each level's set-up (between
// the start-up log lines "BombFirstInit start" and "BombFirstInit ok"): the
// five burn emitters ("emitters/burn.emt") that a burning corpse moves over
// its ragdoll bodies, the explosion emitter pool and the burning-person
// pools of the visual effects.
#pragma once

#include <cstdint>

constexpr int kBurnEmitterCount = 5;
// Instance indices of the burn emitters, -1 for none. One table for the
// whole game: the projectile impact effects make it at level load and the
// burning corpses take its instances.
extern int32_t BurnEmitters[kBurnEmitterCount];

// Burn emitter i (0..4), -1 when out of range or not made.
int32_t BurnEmitter(int i);
// Makes the five burn emitters: separate instances of "emitters/burn.emt",
// not pooled, not temporary (-1 where the file does not load). A table that
// already holds five live instances of that file made after the level's own
// emitters is kept, so the level set-ups that both ask for them share one set.
void CreateBurnEmitters();
// Creates the level's weapon-effect emitter sets: the burn emitters and the
// explosion pool; the burning persons' pools follow (InitBurningPersonEmitters).
void InitWeaponEffectEmitters();
// Moves an emitter to a position and restarts it: the hold (always-on) flag
// and the finished flag cleared, on, emitting, shown, its spawn timer zeroed,
// refreshed once, the hold flag set again.
void RestartEmitterAt(int32_t emitter, const float position[3]);

// The particle side of projectile impacts: the level's impact emitters
// (blood, water bubbles, burn), the surface materials' shot emitters and
// impact models, and the two bursts that fire an emitter at a hit point.
//
// Threads: the sets are made while a level loads (no frame is drawn then);
// FireHitEmitter runs on the main thread inside the frame drawing,
// FireEmitterFrom in the AI step of the game worker. Both write the instance
// under the emitter table's lock (EmitterAccess).
#pragma once

#include <cstdint>

#include "effects/particles/WeaponEffectEmitters.h"

// Emitter instance indices of the level's impact effects, -1 where the file
// did not load. The five burn emitters are the burning persons' table
// (BurnEmitters, effects/particles/WeaponEffectEmitters.h): one set serves
// both.
struct ImpactEffectSet {
  int32_t blood1 = -1;        // "emitters/blood/blood_shoot_01.emt"
  int32_t blood2 = -1;        // "emitters/blood/blood_shoot_02.emt"
  int32_t blood3 = -1;        // "emitters/blood/blood_shoot_03.emt"
  int32_t waterBubbles = -1;  // "emitters/water_buble.emt"

  static int32_t Burn(int i) { return BurnEmitter(i); }
};

extern ImpactEffectSet LevelImpactEffects;

// Creates the set's instances (not pooled, not temporary) in the order blood
// 1, blood 2, water bubbles, blood 3, then the five burn emitters (kept when
// the level's set-up already made them).
void LoadImpactEffectSet();

// The surface materials' shot effects: every row's emitter indices and impact
// model := -1; then for each defined material its four emitters (shot 1 and
// 2, grenade 1 and 2) are created from their file names (not pooled, not
// temporary) and its impact model is loaded.
void LoadMaterialShotEffects();

// One burst of an emitter at a hit point; nothing for -1 or an empty slot.
// An emitter whose lit setting (weaponTint) is on takes the tint and the
// light at the point (tinted); others are untinted. The burst leaves 2 units
// off the surface along the normal, thrown along the normal or, with
// againstFlight set, back against the flight direction, at the emitter's own
// speed; it emits once (this call) and the particles play out. A null tint
// keeps the emitter's tint; a null flight direction reads as the normal.
void FireHitEmitter(int emitter, const uint32_t* tint, const float point[3], const float normal[3],
                    uint8_t againstFlight, const float flightDirection[3]);

// One untinted burst of an emitter from a point along a direction (the melee
// hits); nothing for -1 or an empty slot.
void FireEmitterFrom(int emitter, const float point[3], const float direction[3]);

// A shot into water from above leaves a trail of bubbles: the bubble emitter
// emits at 50 points along 300 units of the flight below the surface, then
// finishes.
void EmitBubbleTrail(const float from[3], const float direction[3]);

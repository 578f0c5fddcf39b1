/*
 * The bodies are empty, so these sound and effect calls change nothing, and both emitter lookups
 * answer -1 in place of an emitter index.
 */
#include "game/weapons/WeaponEffectsPending.h"
void StartFlightSound(int) {}
void UpdateFlightSound(int) {}
void StopFlightSound(int) {}
void PlayProjectileHitSound(int, int) {}
void FireHitEmitter(int, const uint32_t*, const float*, const float*, uint8_t, const float*) {}
int ImpactBloodEmitter(int) { return -1; }
int ImpactBubbleEmitter() { return -1; }
void EmitBubbleAt(int, const float*) {}
void StopBubbleEmitter(int) {}
void SpawnImpactModel(int, const float*, const float*) {}

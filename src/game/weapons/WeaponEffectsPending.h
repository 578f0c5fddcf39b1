// Stand-in for the impact effects, projectile sounds and impact models until they land.
#pragma once
#include <cstdint>
void StartFlightSound(int slot);
void UpdateFlightSound(int slot);
void StopFlightSound(int slot);
void PlayProjectileHitSound(int slot, int material);
void FireHitEmitter(int emitter, const uint32_t* tint, const float point[3], const float normal[3],
                    uint8_t againstFlight, const float flightDirection[3]);
int ImpactBloodEmitter(int k);
int ImpactBubbleEmitter();
void EmitBubbleAt(int emitter, const float point[3]);
void StopBubbleEmitter(int emitter);
void SpawnImpactModel(int model, const float position[3], const float angles[3]);

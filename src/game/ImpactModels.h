// Impact models: small models shown for 0.12 s where a projectile strikes a
// surface whose material names one. 256 slots, spawned by the surface hit,
// aged and drawn by the ordinary world draw; main thread only.
#pragma once

#include <cstdint>

constexpr int kImpactModelSlots = 256;
constexpr float kImpactModelLifetime = 0.12f;
struct ImpactModel {
  uint8_t active = 0;
  float position[3] = {0, 0, 0};
  float angles[3] = {0, 0, 0};
  float birthTime = 0;
  float lifetime = 0;
  int32_t model = -1;
  uint32_t tint = 0;
};
extern ImpactModel ImpactModelTable[kImpactModelSlots];

// Shows `model` at the position in the first free slot; dropped when all
// 256 are shown.
void SpawnImpactModel(int32_t model, const float position[3], const float angles[3]);
// Ages and draws the shown models: one that has reached its lifetime is
// drawn this last time and freed; one without a model is freed undrawn.
// Returns the number drawn.
int DrawImpactModels();
void ClearImpactModels();

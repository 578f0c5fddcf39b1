// Impact models: the small model a struck surface material names, shown at
// the impact point for 0.12 s. A fixed table of 256 slots (no count: every
// pass scans all of them); spawned by the projectile hits and drawn by every
// ordinary world draw (DrawImpactModels, main thread). Nothing is saved.
#pragma once

#include <cstdint>

struct ImpactModel {
  uint8_t active = 0;  // 1 while shown
  float position[3]{};
  float angles[3]{};   // pitch, yaw, roll, radians
  float birthTime = 0;  // WorldTime at the spawn
  float lifetime = 0;
  int32_t model = -1;  // model table index, -1 none
  uint32_t tint = 0;   // light colour at the position (0x00RRGGBB), modulates the textures
};

constexpr int kImpactModelSlots = 256;
constexpr float kImpactModelLifetime = 0.12f;

struct ImpactModelTable {
  ImpactModel slots[kImpactModelSlots];
};

// The one table of the program.
ImpactModelTable& ImpactModels();

// Shows `model` at the position with the angles in the first free slot;
// nothing when all 256 are shown. The light colour is taken once, here.
void SpawnImpactModel(int model, const float position[3], const float angles[3]);
// Draws every shown model; one whose age has reached its lifetime is drawn
// this last time and freed, one without a model is freed undrawn. The world
// transform is the identity afterwards.
void DrawImpactModels();
// Level load: every slot free.
void ClearImpactModels();

// Particle emitter instances as their users outside the effects code drive
// them: load a ".emt" file into a new instance, place it, switch and pause
// it, refresh it. Minimal home until the particle effects exist: it keeps
// the state of each instance and simulates nothing.
#pragma once

#include <cstdint>

struct EmitterInstanceState {
  float Position[3] = {0, 0, 0};
  uint8_t On = 0;
  uint8_t Paused = 0;
  uint8_t SelfUpdate = 1;  // the effects code updates the instance itself
  int32_t Refreshes = 0;
  uint32_t Colour = 0xFFFFFFFFu;  // ARGB
  float Velocity[3] = {0, 0, 0};
  float Speed = 1.0f;
  uint8_t Finished = 0;
  uint8_t Active = 0;
  uint8_t Moved = 0;
};

// A new instance for the emitter file; -1 when the name is empty.
int32_t LoadEmitterInstance(const char* file);
// Instance `index`, null when out of range.
EmitterInstanceState* GetEmitterInstanceState(int32_t index);
void RefreshEmitterInstance(int32_t index);
// Drops every instance (level load).
void ClearEmitterInstanceStates();

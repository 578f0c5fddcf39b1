// The four burn emitters of the weapon effects ("emitters/burn.emt",
// positions 6 to 9 of the weapon effect emitter table) as the burning
// corpse uses them. The visual effects are not built yet: the table is
// empty (-1) unless a test fills it, and a restart is only recorded.
#pragma once

#include <cstddef>
#include <vector>

constexpr int kBurnEmitterCount = 4;

// Emitter instance of burn emitter i (0..3), -1 when not loaded.
int BurnEmitter(int i);
// Live particles and maximum of an emitter instance.
int EmitterLiveParticles(int emitter);
int EmitterMaxParticles(int emitter);
// Moves the emitter to a position and restarts it (hold flag cleared, active,
// timer zero, refreshed, hold flag set again).
void RestartEmitterAt(int emitter, const float position[3]);

// Test hooks: the four emitters with their particle counts, and the restarts.
struct BurnEmitterState {
  int emitter = -1;
  int live = 0;
  int maximum = 0;
};
void SetBurnEmittersForTest(const std::vector<BurnEmitterState>& emitters);
struct EmitterRestart {
  int emitter;
  float position[3];
};
extern std::vector<EmitterRestart> EmitterRestarts;

// Particle spawning and simulation. SpawnParticle starts one particle from
// its emitter's settings; UpdateParticles advances every live particle of
// every active instance once: motion in continuous frame time, lives and
// colour fades on a 30 Hz tick clock, growth, spin, atlas animation, drag,
// drift and wind. It also counts the vertex bytes the drawing will need.
#pragma once

#include <cstdint>

// Frame time not yet turned into ticks (starts at 0).
extern float ParticleTickAccumulator;

// The frame's length in units of 1/30 s (the frame clock's averaged factor,
// slow motion included).
float ParticleFrameTicks();

// Starts one particle in instance `index` (the emission step calls it with
// the table locked).
void SpawnParticle(int32_t index);
// The same, searching for a free element from `from` on: within one
// emission nothing dies, so the elements below the previous spawn's are
// alive. Returns where the next spawn of the emission may start searching,
// or kSpawnFull when the array is full (further spawns would do nothing).
constexpr uint32_t kSpawnFull = 0xFFFFFFFFu;
uint32_t SpawnParticleFrom(int32_t index, uint32_t from);
// One simulation step over the whole table ("calcsmoke"); takes the lock.
void UpdateParticles();

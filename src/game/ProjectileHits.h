// What a projectile's step crosses and what the crossing does. Each step is
// cast as a ray through the physics scene; the actor group of the first
// shape struck chooses the handler: level terrain and placed map models are
// surfaces, dynamic bodies are level objects or tool items, person hit boxes
// take damage, water swallows the shot, loose bodies are pushed. A handler
// either lets the shot go on (it has moved it) or ends it with its effects.
// Main thread, inside the frame's projectile step.
#pragma once

#include <cstdint>

#include "platform/d3dx/d3dx_math.h"

class NxActor;

enum class ProjectileHandler { None, Surface, MapModel, Body, Person, Water, LooseBody };

// The first shape a segment strikes: its actor, point (centimetres), normal,
// face and the surface material the handlers use.
struct ProjectileHit {
  NxActor* actor = nullptr;
  uint16_t actorGroup = 0;
  D3DXVECTOR3 point{0, 0, 0};
  D3DXVECTOR3 normal{0, 0, 0};
  uint32_t face = 0;
  int32_t material = -1;
};

// The step being tested: the projectile's slot, its start (the slot's
// position, which a handler that lets the shot go on moves) and its end.
struct SegmentContext {
  int slot;
  float* start;
  const float* end;
};

// Collision groups a projectile's ray meets: 0, 1, 2, 4, 7, 9, 13, 15, 16,
// 23 and 26.
constexpr uint32_t kProjectileRayGroups = 0x481A297u;

// Casts start..end and names the handler of what it strikes first (None for
// nothing or a group without one); the hit in `out`.
ProjectileHandler ProbeProjectileSegment(const float start[3], const float end[3], ProjectileHit& out);
// Tests the step of projectile `slot` from start (its position) to end: 1
// when a handler let it go on (test again), 0 to stop testing this frame.
int TestProjectileSegment(int slot, float* start, const float end[3]);
// The player's shot with a tool alarms whoever hears it within the tool's
// shot-noise radius.
void RaiseShotAlarm(int shooter, int toolId);

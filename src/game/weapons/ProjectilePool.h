// The projectile pool: every straight-flying shot of the game in a fixed
// table of 1024 slots with a high-water count. Shots are launched from the
// game step (persons, turrets), moved and hit-tested once per drawn frame on
// the main thread (UpdateProjectiles) and drawn as streaks of two crossed
// additive quads. Lengths in centimetres, times in seconds.
#pragma once

#include <cstdint>

struct Projectile {
  uint8_t active = 0;      // 1 while flying
  uint8_t kind = 0;        // flight-sound kind 0..7; kind 1 never ricochets
  float damage = 0;
  float secondaryDamage = 0;
  float position[3]{};
  float velocity[3]{};     // direction x speed, per second
  float direction[3]{};    // unit at launch; a ricochet adds jitter
  float speed = 0;         // after clamping
  int32_t shooter = -1;    // person index, -1 none
  uint8_t ricochetsLeft = 0;
  int32_t flightVoice = -1;  // looping flight sound, -1 none
  float personImpulse = 0;   // push on struck ragdolls and loose bodies
  float bodyImpulse = 0;     // scale of the push on struck dynamic bodies
  uint8_t drawTrail = 0;
  uint32_t trailColour = 0;  // ARGB
  float trailWidth = 0;
  float trailLength = 0;
  uint8_t impactKind = 0;    // decal kind of its impacts; 5 = large impacts
  float damageFactor = 0;
};

constexpr int kProjectileSlots = 1024;

struct ProjectilePool {
  Projectile slots[kProjectileSlots];
  uint32_t highWater = 0;  // one more than the highest slot that may be active
};

// The one pool of the program.
ProjectilePool& Projectiles();

// Launches a shot into the first free slot; the slot index, or -1 when all
// 1024 fly. `positionOut`, when given, receives the address of the slot's
// position. A tool id of -1 means no tool.
int LaunchProjectile(const float start[3], const float direction[3], float speed, float damage, int shooter,
                     uint8_t kind, float** positionOut, int toolId, float secondaryDamage, float bodyImpulse,
                     uint8_t drawTrail, float trailWidth, float trailLength, uint32_t trailColour,
                     uint8_t impactKind);

// Moves, hit-tests and draws every flying projectile; does nothing unless
// the frame's main pass is being drawn, so the pool advances once a frame.
void UpdateProjectiles();

// Ends a projectile: its flight sound stops, the slot is freed and the
// high-water count drops by one when it was the topmost slot.
void RemoveProjectile(int slot);

// Level load: the pool empties (no sound is stopped: the voices belong to
// the level being replaced).
void ResetProjectilePool();
// Before a saved game is loaded: every flying projectile's sound stops and
// every slot is freed.
void FreeProjectileSlots();

// Counts the player's shots; the battle behaviour compares it with the value
// it last reacted to.
extern uint32_t ShotCounter;

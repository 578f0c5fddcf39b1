// The projectile pool: every straight-flying shot of the game in 1024 fixed
// slots. Persons and turrets launch shots from the game step; the frame moves
// each one by its step once per drawn frame, tests the step against the
// physics scene (game/ProjectileHits.h), removes it at the level bounds, and
// draws its streak as two crossed additive quads. Lengths in centimetres,
// times in seconds. No lock: launches come from the game step, which every
// frame finishes before the frame's drawing moves the shots.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kProjectileSlots = 1024;

struct Projectile {
  uint8_t active = 0;
  uint8_t kind = 0;  // flight-sound kind 0..7; kind 1 never ricochets
  float damage = 0;
  float secondaryDamage = 0;
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};   // per second
  float direction[3] = {0, 0, 0};  // unit at launch
  float speed = 0;
  int32_t shooter = -1;  // person index, -1 none
  uint8_t ricochetsLeft = 0;
  int32_t flightVoice = -1;
  float personImpulse = 0;  // push of struck ragdolls and loose bodies
  float bodyImpulse = 0;    // scale of the push of struck dynamic bodies
  uint8_t drawTrail = 0;
  uint32_t trailColour = 0;
  float trailWidth = 0;
  float trailLength = 0;
  uint8_t impactKind = 0;  // decal kind of its impacts; 5 the large ones
  float damageFactor = 0;
};

struct ProjectilePool {
  Projectile slots[kProjectileSlots];
  // One more than the highest slot that may be active.
  uint32_t count = 0;
};
extern ProjectilePool Projectiles;

// Shots the player has launched (the battle behaviours compare it with the
// value they last reacted to).
extern uint32_t ShotCounter;

// Launches a shot into the first free slot: its index, or -1 when all 1024
// are flying. The direction need not be of unit length (zero: along +x); a
// speed of 0 or less becomes 100000, one above 600 becomes 600. positionOut,
// when given, receives the address of the slot's position.
int LaunchProjectile(const float start[3], const float direction[3], float speed, float damage, int shooter,
                     uint8_t kind, float** positionOut, int toolId, float secondaryDamage, float bodyImpulse,
                     uint8_t drawTrail, float trailWidth, float trailLength, uint32_t trailColour,
                     uint8_t impactKind);
// The shot of an armed person: launched with the person weapon's values, its
// two impulses 1000, a cartridge case thrown and the weapon's fire sound
// played. The slot or -1.
int LaunchPersonShot(const float start[3], const float direction[3], float damage, int person);
// Ends the projectile in `slot`: its flight sound stops, the slot is freed
// and the high-water count drops by one when it was the topmost.
void RemoveProjectile(int slot);
// The per-frame step (main pass only): moves every projectile, tests its
// step, removes those past the level bounds and draws the streaks.
void UpdateProjectiles();
// Moves every projectile by `seconds` and tests the steps, as the frame's
// step does, without drawing; the streak vertices of the step are kept.
void StepProjectiles(float seconds);
// Level start: the pool empty, every flight voice -1.
void ClearProjectilePool();
// Before a saved game is loaded: every flying shot's sound stopped, every
// slot freed, the count 0.
void FreeProjectileSlots();

// One streak vertex: position and ARGB colour.
struct StreakVertex {
  float x, y, z;
  uint32_t colour;
};
constexpr int kStreakVertexLimit = 4080;  // no new streak once this many are written
// The streak vertices the last step wrote (8 per streak).
const std::vector<StreakVertex>& ProjectileStreakVertices();

// What the pool asks of the entities, bound at start-up (all optional).
struct ProjectileEntityHooks {
  // The player entity's ID, -1 without entities or a player.
  int (*playerId)() = nullptr;
  // The position of entity `id`; false without one.
  bool (*entityPosition)(int id, float out[3]) = nullptr;
  // The shooter's shot: one round of its ammunition spent.
  void (*spendAmmo)(int shooter) = nullptr;
  // A danger noise sent by `sender` at the point, heard within the radius.
  void (*postDanger)(int sender, const float point[3], float radius) = nullptr;
  // 1 when both persons have entities of one hostility group, else 0.
  bool (*sameHostility)(int a, int b) = nullptr;
  // -1 without an entity, 1 when dead (its RPG values say so), else 0.
  int (*personState)(int person) = nullptr;
  // The die behaviour of a dead person starts its lying time anew.
  void (*restartDying)(int person) = nullptr;
  // The blood type RPG value of a person (1: the second kind of blood).
  int (*bloodType)(int person) = nullptr;
  // A hit reaching the struck person's brain: the damage and a "Pain"
  // phrase. amount, second amount, hit box, point, direction, impulse,
  // factor, shooter (-1 none).
  void (*damagePerson)(int person, int shooter, float amount, float secondAmount, int hitBox,
                       const float point[3], const float direction[3], float impulse, float factor) = nullptr;
};
void SetProjectileEntityHooks(const ProjectileEntityHooks& hooks);
const ProjectileEntityHooks& GetProjectileEntityHooks();

// What the projectiles ask of the entities and the AI above the game layer,
// set at start-up; an unset entry answers "no entity": shots still fly, hit
// and push, but nobody is damaged, alarmed or counted.
//
// Entity IDs are person indices (a person's entity carries its index).
#pragma once

#include <cstdint>

// A hit on a person as the damage event carries it.
struct ProjectileDamage {
  float amount = 0;           // damage x the hit box's damage factor
  float secondAmount = 0;
  int32_t hitBox = -1;        // the struck hit box (bone) number
  float hitPoint[3]{};        // centimetres
  float direction[3]{};       // flight direction
  float impulse = 0;          // the projectile's person impulse
  float factor = 0;           // the tool's damage factor
  float position[3]{};        // the projectile's position
};

struct WeaponEntityHooks {
  // Whether an entity with this ID exists.
  bool (*entityExists)(int id) = nullptr;
  // The shooter's entity fired one round: its "Ammo" goes down by one.
  void (*spendAmmo)(int shooter) = nullptr;
  // The player entity's ID and position; false without an entity list or a
  // player entity.
  bool (*playerEntity)(int* id, float position[3]) = nullptr;
  // Posts a dangerous noise from the player entity at the point.
  void (*postPlayerDanger)(const float point[3], float radius) = nullptr;
  // Both entities exist and belong to one hostility group.
  bool (*sameHostility)(int a, int b) = nullptr;
  // The entity has an RPG ability and is dead.
  bool (*isDead)(int id) = nullptr;
  // The entity's current (or default) behaviour is the die behaviour: its
  // elapsed time starts again (a pushed corpse lies longer).
  void (*restartDying)(int id) = nullptr;
  // Posts the damage event (sender the shooter's entity, none when it has
  // none) and the struck entity's "Pain" phrase.
  void (*postDamage)(int target, int shooter, const ProjectileDamage& damage) = nullptr;
  // The entity's blood type (RPG "NPC_BloodType"), 0 without one.
  int (*bloodType)(int id) = nullptr;
};

void SetWeaponEntityHooks(const WeaponEntityHooks& hooks);
const WeaponEntityHooks& GetWeaponEntityHooks();

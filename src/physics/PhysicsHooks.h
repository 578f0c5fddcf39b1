// What the physics asks of the layers built on it: the AI's noise and damage
// events, the entities' player and carried bodies, the scripts, the frame's
// view tests and light. The application fills the hooks at start-up; a hook
// left empty does the least: it posts nothing, runs nothing and answers no
// (nothing is in view, no entity, no light).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/winapi/d3dx_math.h"
#include "platform/physx/physx.h"

struct PhysicsHooks {
  // A noise heard within the radius around the point (no sender).
  void (*postNoise)(const float position[3], float radius) = nullptr;
  // A danger (a blast) around the point, while the game has entities.
  void (*postDanger)(const float position[3], float radius) = nullptr;
  // A blast's damage to the entity with the ID (engine units): at a bone
  // (-1 none) with the hit point, push and blast centre (null: none).
  void (*postExplosionDamage)(int target, float damage, int bone, const float hitPosition[3],
                              const float pushDirection[3], float pushStrength, const float sourcePosition[3]) = nullptr;
  // Whether the person has an entity, and whether that entity is dead.
  bool (*personHasEntity)(int person) = nullptr;
  bool (*personIsDead)(int person) = nullptr;
  // The actor of the player's character controller, null without one; fills
  // the player's place and ID.
  NxActor* (*playerControllerActor)(float position[3], int* id) = nullptr;
  // The player drops the actor if it carries it.
  void (*dropCarriedActor)(NxActor* actor) = nullptr;
  // The contact handler of ragdoll bodies.
  void (*ragdollContact)(NxActor* ragdollActor, NxActor* otherActor, NxContactPair& pair, NxU32 events) = nullptr;
  // The hero's death camera is released with the physics world.
  void (*releaseKilledCamera)() = nullptr;
  // Whether the game runs (physics steps only then).
  bool (*gameRunning)() = nullptr;
  // Runs a script text for the owner (type, index; -1 none).
  void (*runScript)(const std::string& code, int ownerType, int ownerIndex) = nullptr;
  // The script run statistics: runs per script file, updates, average ticks.
  void (*scriptStatistics)(std::vector<std::pair<std::string, int32_t>>* runs, uint32_t* updates,
                           float* averageTicks) = nullptr;
  // The weapon effects of a tool that has just loaded.
  void (*initToolWeaponEffects)(int toolId, int keep) = nullptr;
  // The frame's view tests (1 outside, 1 in view) and the light at a point.
  int (*boxOutsideView)(const D3DXVECTOR3& min, const D3DXVECTOR3& max) = nullptr;
  int (*sphereInView)(const D3DXVECTOR3& centre, float radius) = nullptr;
  uint32_t (*lightColourAt)(const float position[3], float radius) = nullptr;
};

void SetPhysicsHooks(const PhysicsHooks& hooks);
const PhysicsHooks& GetPhysicsHooks();

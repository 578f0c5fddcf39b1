// Script functions on persons, level objects, the screen quake, sound
// preloading and the waypoint web's path points: small accessors over the
// tables of other subsystems. Every index is tested (unsigned) against its
// table first; a bad one gives the function's failure value and changes
// nothing.
#pragma once

#include <cstdint>
#include <string>

#include "LUA/EngineFunctions.h"
#include "LUA/LuaBind.h"
#include "core/MathUtil.h"

struct lua_State;

// Rope parameters a script fills (script class "RopeConfig").
struct RopeConfig {
  Vec3 pos;
  float height = 10.0f;
  float radius = 4.0f;
  int32_t numsegs = 10;
  float density = 2000.0f;
  float spring = 500.0f;
  float damper = 0.5f;
};

// Target sectors: 1 when the target lies to the left of the forward
// direction in the horizontal plane, -1 to the right; the angle between the
// two in degrees (the cosine clamped to [-1, 1] first). 0 (angle 0) for a
// bad index or a person not in use, not drawn, not enabled or in ragdoll.
int32_t getPersonTargetSector(uint32_t person, Vec3& target, float& angle);
int32_t getPersonTargetSectorY(uint32_t person, Vec3& target, float& angle);
int32_t getNakModelTargetSector(uint32_t object, Vec3& localDirection, Vec3& target, float& angle);

int32_t getPersonIDByName(const std::string& name);
int32_t setAnyNakModelType(const std::string& modelName, uint8_t type);

// Path points (nodes of the waypoint web).
Vec3 getPathPointPosition(uint32_t node);
int32_t getPathPointNeighbour(uint32_t node);
int32_t getNearestPathPoint(Vec3& point, int32_t excluded, int32_t key);
// The usable node (enabled, not blocked, of group `key`) strictly nearer
// than `radius` to the point; the lowest index on a tie; -1 for none.
int32_t FindNearestPathPointInRadius(const Vec3& point, float radius, int32_t key);
// "pathTable": start node, the next hop towards the end node when the web
// has one, the end node; its length, or 0 (no table) when either end has no
// node within the radius.
lb::HitList getPathPointsChain(Vec3& from, Vec3& to, float radius);

// What the object functions reach of the layers above the scripts, bound at
// start-up: the waypoint web's next hop. Unbound, chains have no middle point.
// And the ragdoll switch of a person's entity (1, or -1 without the entity
// or its ragdoll); unbound, every person answers -1.
struct ObjectFunctionHooks {
  int32_t (*waypointNextHop)(uint32_t from, uint32_t to) = nullptr;
  int32_t (*personRagdoll)(int32_t person, bool on) = nullptr;
};
void SetObjectFunctionHooks(const ObjectFunctionHooks& hooks);

void RegisterObjectFunctions(lua_State* L);
const char* const* ObjectFunctionNames(size_t* count);

// The physics world's script functions: the bodies of level objects
// addressed by their level-object row ("nxActor..." after the actor method
// each wraps), the redefinition of a surface material, the statistics entry,
// the test fluid and the force-mode constants "NxFMode".
//
// Common rule of the row functions: a row at or beyond the level-object
// count, or a row without an actor, answers -1 and changes nothing; success
// answers 1. Forces, torques and positions are in physics units (metres,
// newtons) and pass to the actor unchanged. A vector that is not finite
// would poison the simulation: such a call is refused (-1, a log row) and
// changes nothing; so is a force mode outside "NxFMode" (0..5). A missing
// vector (nil) is refused by the binding layer before the function runs.
#pragma once

#include <cstdint>

#include "base/math/MathUtil.h"

struct lua_State;

// Binds every function below under its script name, and "NxFMode".
void RegisterPhysicsScriptFunctions(lua_State* L);

// Sleep, kind and flags.
int32_t nxActorIsSleeping(uint32_t row);
int32_t nxActorSetSleep(uint32_t row, bool sleep);
int32_t nxActorIsDynamic(uint32_t row);
int32_t nxActorIsStatic(uint32_t row);
int32_t nxActorGetKinematic(uint32_t row);
int32_t nxActorSetKinematic(uint32_t row, bool on);
int32_t nxActorGetFrozen(uint32_t row);
int32_t nxActorSetFrozen(uint32_t row, bool on);
// 1 while the actor's collision is switched off, 0 while it is on.
int32_t nxActorIsCollision(uint32_t row);
int32_t nxActorSetCollision(uint32_t row, bool on);
int32_t nxActorShow(uint32_t row, bool show);
int32_t nxActorEnableGravity(uint32_t row, bool on);
// Stores the vector as the own gravity of the row's game body; a row whose
// actor has no game body stores nothing and still answers 1.
int32_t nxActorSetGravity(uint32_t row, const Vec3& gravity);
int32_t nxActorSetDumpings(uint32_t row, float linear, float angular);

// Forces and torques; every one wakes the actor. In the four
// force-at-position functions the position comes first.
int32_t nxActorAddForce(uint32_t row, const Vec3& force, int32_t mode);
int32_t nxActorAddLocalForce(uint32_t row, const Vec3& force, int32_t mode);
int32_t nxActorAddTorque(uint32_t row, const Vec3& torque, int32_t mode);
int32_t nxActorAddLocalTorque(uint32_t row, const Vec3& torque, int32_t mode);
int32_t nxActorAddForceAtPos(uint32_t row, const Vec3& position, const Vec3& force, int32_t mode);
int32_t nxActorAddForceAtLocalPos(uint32_t row, const Vec3& position, const Vec3& force, int32_t mode);
int32_t nxActorAddLocalForceAtPos(uint32_t row, const Vec3& position, const Vec3& force, int32_t mode);
int32_t nxActorAddLocalForceAtLocalPos(uint32_t row, const Vec3& position, const Vec3& force, int32_t mode);

// 0 when a shape of the actor already has a CCD skeleton; else makes one
// and gives it to every shape of the actor (1).
int32_t nxActorCreateCCDSkeleton(uint32_t row);

// Replaces the scene material of surface material `number` (0..63) with a
// new one of these values (average combine modes). Only what is built from
// the material table afterwards uses it: shapes made before the call, and
// every collider shape (which uses the surface number itself), keep their
// material. Out of range or without a scene: a level-3 log row, no change.
void setMaterialToScene(int32_t number, float restitution, float staticFriction, float dynamicFriction);

// The statistics command with an empty argument: no effect.
void printNxStats();

// The one test fluid at the position (centimetres); a second call replaces
// (and releases) the first.
void createTestFluid(const Vec3& position);
// Drops the kept test fluid (the game's release of the physics world).
void ReleaseTestFluid();

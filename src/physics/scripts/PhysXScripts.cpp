/*
 * Lets Lua scripts read and change the physics actors of level objects. An nxActor call turns its
 * row into an actor through RowActor and answers -1 when there is none; the force calls share two
 * helpers that check the vectors and the mode before anything reaches the simulation.
 * setMaterialToScene and createTestFluid work on the world from GetPhysics instead.
 * RegisterPhysicsScriptFunctions has to run before a script can use these names. The test fluid is
 * the one object kept here between calls.
 */
#include "physics/scripts/PhysXScripts.h"

#include <memory>

#include "base/log/LogMgr.h"
#include "core/LuaBind.h"
#include "physics/bodies/ActorShapeUtils.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/Physics.h"
#include "physics/PhysXSdkUtils.h"
#include "physics/PhysXUtils.h"
#include "world/NakModel.h"

namespace {

constexpr const char* kSource = "physics/scripts/PhysXScripts";

// The actor of level-object row `row`; null for a row at or beyond the
// level-object count or one without an actor.
NxActor* RowActor(uint32_t row) {
  // Both limits count: the first rejects rows beyond the objects in use, the second keeps the
  // index inside GameBodies whatever the object count says.
  if (row >= NakModels.count || row >= GameBodies.size()) return nullptr;
  return GameBodies[row].actor;
}

NxVec3 ToNx(const Vec3& v) { return NxVec3(v.x, v.y, v.z); }

// A vector for the simulation: finite, else refused with a log row.
bool Usable(const NxVec3& v, const char* function) {
  // One NaN or infinite component is enough to refuse the whole vector.
  if (v.isFinite()) return true;
  LogWrite(3, LogFormat("%s: vector is not finite, call ignored", function), kSource, 0);
  return false;
}

int32_t Answer(bool value) { return value ? 1 : 0; }

// The kept test fluid.
std::unique_ptr<Fluid>& TestFluid() {
  // The holder is created on first use and lasts until the process ends; the fluid inside can be
  // dropped and made anew many times before that.
  static std::unique_ptr<Fluid> fluid;
  return fluid;
}

// A force mode of the SDK (0..5); another number is refused with a log row.
bool KnownMode(int32_t mode, const char* function) {
  // A range test is enough because the modes are consecutive numbers: 5 passes, while 6 and -1 are
  // refused.
  if (mode >= NX_FORCE && mode <= NX_ACCELERATION) return true;
  LogWrite(3, LogFormat("%s: unknown force mode %d, call ignored", function, mode), kSource, 0);
  return false;
}

// The force and torque functions: the row's actor, the vectors checked, the
// mode passed unchanged, the actor woken.
int32_t AddForceOf(uint32_t row, const Vec3& value, int32_t mode, const char* name,
                   void (NxActor::*add)(const NxVec3&, NxForceMode, bool)) {
  // The row is looked up before the values are checked, so a row without an actor answers -1
  // without a log row.
  NxActor* actor = RowActor(row);
  if (!actor) return -1;
  const NxVec3 v = ToNx(value);
  // The mode must be checked before the cast below, which would turn any number into an
  // NxForceMode. The test stops at the first failure, so a refused call writes one log row.
  if (!Usable(v, name) || !KnownMode(mode, name)) return -1;
  (actor->*add)(v, static_cast<NxForceMode>(mode), true);
  return 1;
}
// Scripts give the position first, but the SDK methods take the force first, so the two change
// places at the call. Both are NxVec3, so the compiler would not notice a mix-up.
int32_t AddForceAt(uint32_t row, const Vec3& position, const Vec3& force, int32_t mode, const char* name,
                   void (NxActor::*add)(const NxVec3&, const NxVec3&, NxForceMode, bool)) {
  NxActor* actor = RowActor(row);
  if (!actor) return -1;
  const NxVec3 p = ToNx(position), f = ToNx(force);
  if (!Usable(p, name) || !Usable(f, name) || !KnownMode(mode, name)) return -1;
  (actor->*add)(f, p, static_cast<NxForceMode>(mode), true);
  return 1;
}

}  // namespace

int32_t nxActorIsSleeping(uint32_t row) {
  NxActor* actor = RowActor(row);
  return actor ? Answer(actor->isSleeping()) : -1;
}

int32_t nxActorSetSleep(uint32_t row, bool sleep) {
  NxActor* actor = RowActor(row);
  if (!actor) return -1;
  // Waking sets the wake counter to 0.4 seconds, the least time the actor stays awake even if it
  // is at rest.
  if (sleep)
    actor->putToSleep();
  else
    actor->wakeUp(0.4f);
  return 1;
}

int32_t nxActorIsDynamic(uint32_t row) {
  NxActor* actor = RowActor(row);
  return actor ? Answer(actor->isDynamic()) : -1;
}

int32_t nxActorIsStatic(uint32_t row) {
  NxActor* actor = RowActor(row);
  return actor ? Answer(!actor->isDynamic()) : -1;
}

int32_t nxActorGetKinematic(uint32_t row) {
  NxActor* actor = RowActor(row);
  if (!actor) return -1;
  // The kinematic flag is a body flag and a static actor has no body, so it is answered with 0
  // without reading the flag.
  return actor->isDynamic() ? Answer(actor->readBodyFlag(NX_BF_KINEMATIC)) : 0;
}

int32_t nxActorSetKinematic(uint32_t row, bool on) {
  NxActor* actor = RowActor(row);
  // A static actor is refused with -1 here, although nxActorGetKinematic answers 0 for it.
  if (!actor || !actor->isDynamic()) return -1;
  if (on)
    actor->raiseBodyFlag(NX_BF_KINEMATIC);
  else
    actor->clearBodyFlag(NX_BF_KINEMATIC);
  return 1;
}

int32_t nxActorGetFrozen(uint32_t row) {
  NxActor* actor = RowActor(row);
  if (!actor) return -1;
  // A static actor cannot move, so it counts as frozen.
  return actor->isDynamic() ? Answer(actor->readBodyFlag(NX_BF_FROZEN)) : 1;
}

int32_t nxActorSetFrozen(uint32_t row, bool on) {
  NxActor* actor = RowActor(row);
  if (!actor) return -1;
  if (on)
    actor->raiseBodyFlag(NX_BF_FROZEN);
  else
    actor->clearBodyFlag(NX_BF_FROZEN);
  return 1;
}

int32_t nxActorIsCollision(uint32_t row) {
  NxActor* actor = RowActor(row);
  // Reads the disable flag that nxActorSetCollision writes: after nxActorSetCollision(row, false)
  // the answer is 1.
  return actor ? Answer(actor->readActorFlag(NX_AF_DISABLE_COLLISION)) : -1;
}

int32_t nxActorSetCollision(uint32_t row, bool on) {
  NxActor* actor = RowActor(row);
  if (!actor) return -1;
  // The two flags change together. Clearing only the first would let contacts be found but not
  // resolved, so objects would still pass through each other.
  if (on) {
    actor->clearActorFlag(NX_AF_DISABLE_COLLISION);
    actor->clearActorFlag(NX_AF_DISABLE_RESPONSE);
  } else {
    actor->raiseActorFlag(NX_AF_DISABLE_COLLISION);
    actor->raiseActorFlag(NX_AF_DISABLE_RESPONSE);
  }
  // Raycasts follow the same switch, so an actor without collision is not hit by rays either. This
  // flag sits on the shapes and needs its own call.
  SetActorShapeFlag(actor, NX_SF_DISABLE_RAYCASTING, !on, -1);
  return 1;
}

// Has the effect and the answers of nxActorSetCollision; no drawing state is touched here.
int32_t nxActorShow(uint32_t row, bool show) { return nxActorSetCollision(row, show); }

int32_t nxActorEnableGravity(uint32_t row, bool on) {
  NxActor* actor = RowActor(row);
  if (!actor) return -1;
  // The SDK flag has the opposite sense, so switching gravity on means clearing it.
  if (on)
    actor->clearBodyFlag(NX_BF_DISABLE_GRAVITY);
  else
    actor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
  return 1;
}

int32_t nxActorSetGravity(uint32_t row, const Vec3& gravity) {
  // The actor itself is not used, but a row without one must answer -1 as in the other row
  // functions.
  if (!RowActor(row)) return -1;
  Physics* world = GetPhysics();
  // The vector goes into the game body, not into the SDK actor. NX_BF_DISABLE_GRAVITY stays as
  // nxActorEnableGravity left it.
  GameDynamicBody* body = world ? world->FindBodyOfRow(row) : nullptr;
  if (body) {
    body->m_gravity[0] = gravity.x;
    body->m_gravity[1] = gravity.y;
    body->m_gravity[2] = gravity.z;
  }
  return 1;
}

int32_t nxActorSetDumpings(uint32_t row, float linear, float angular) {
  NxActor* actor = RowActor(row);
  if (!actor) return -1;
  // Linear damping slows travel and angular damping slows spin; both are replaced at once, so a
  // script that wants to change one must pass the other's present value too.
  actor->setLinearDamping(linear);
  actor->setAngularDamping(angular);
  return 1;
}

int32_t nxActorAddForce(uint32_t row, const Vec3& force, int32_t mode) {
  // The name is used in the log rows of refused calls, so it should match the name scripts use.
  return AddForceOf(row, force, mode, "nxActorAddForce", &NxActor::addForce);
}
int32_t nxActorAddLocalForce(uint32_t row, const Vec3& force, int32_t mode) {
  return AddForceOf(row, force, mode, "nxActorAddLocalForce", &NxActor::addLocalForce);
}
int32_t nxActorAddTorque(uint32_t row, const Vec3& torque, int32_t mode) {
  return AddForceOf(row, torque, mode, "nxActorAddTorque", &NxActor::addTorque);
}
int32_t nxActorAddLocalTorque(uint32_t row, const Vec3& torque, int32_t mode) {
  return AddForceOf(row, torque, mode, "nxActorAddLocalTorque", &NxActor::addLocalTorque);
}
int32_t nxActorAddForceAtPos(uint32_t row, const Vec3& position, const Vec3& force, int32_t mode) {
  return AddForceAt(row, position, force, mode, "nxActorAddForceAtPos", &NxActor::addForceAtPos);
}
int32_t nxActorAddForceAtLocalPos(uint32_t row, const Vec3& position, const Vec3& force, int32_t mode) {
  return AddForceAt(row, position, force, mode, "nxActorAddForceAtLocalPos", &NxActor::addForceAtLocalPos);
}
int32_t nxActorAddLocalForceAtPos(uint32_t row, const Vec3& position, const Vec3& force, int32_t mode) {
  return AddForceAt(row, position, force, mode, "nxActorAddLocalForceAtPos", &NxActor::addLocalForceAtPos);
}
int32_t nxActorAddLocalForceAtLocalPos(uint32_t row, const Vec3& position, const Vec3& force, int32_t mode) {
  return AddForceAt(row, position, force, mode, "nxActorAddLocalForceAtLocalPos", &NxActor::addLocalForceAtLocalPos);
}

int32_t nxActorCreateCCDSkeleton(uint32_t row) {
  NxActor* actor = RowActor(row);
  if (!actor) return -1;
  const NxU32 count = actor->getNbShapes();
  NxShape* const* shapes = actor->getShapes();
  // All shapes are searched before anything is made. One existing skeleton ends the call, so
  // repeating it does not build a second one.
  for (NxU32 i = 0; i < count; ++i)
    if (shapes[i]->getCCDSkeleton()) return 0;
  // The shapes share a single skeleton, built for the actor as a whole.
  if (NxCCDSkeleton* skeleton = CreateActorCCDSkeleton(actor)) SetActorShapesCCDSkeleton(actor, skeleton);
  return 1;
}

void setMaterialToScene(int32_t number, float restitution, float staticFriction, float dynamicFriction) {
  Physics* world = GetPhysics();
  NxScene* scene = world ? world->scene() : nullptr;
  if (!scene) {
    LogWrite(3, "trying add material to not initialized scene", kSource, 0);
    return;
  }
  // The number indexes m_materialIndices below, so it has to be checked before the write: 63 is
  // the last one accepted.
  if (number < 0 || number >= 64) {
    LogWrite(3, "trying add material with number out of GAME_MATERIAL_NUM", kSource, 0);
    return;
  }
  // The descriptor's constructor fills in the SDK defaults, which stay in force for the fields not
  // set here.
  NxMaterialDesc desc;
  desc.dynamicFriction = dynamicFriction;
  desc.staticFriction = staticFriction;
  desc.restitution = restitution;
  desc.frictionCombineMode = NX_CM_AVERAGE;
  desc.restitutionCombineMode = NX_CM_AVERAGE;
  // Only the table entry moves to the new material. The earlier one is not released, so shapes
  // that refer to its index remain valid. If the scene gives no material, the old entry stays.
  if (NxMaterial* material = scene->createMaterial(desc))
    world->m_materialIndices[number] = material->getMaterialIndex();
}

void printNxStats() { PrintPhysicsStatistics("printNxStats", std::string()); }

void createTestFluid(const Vec3& position) {
  Physics* world = GetPhysics();
  // The previous fluid goes first: its particles and its SDK fluid.
  TestFluid().reset();
  // The empty reset above is needed because the new Fluid is constructed before this reset lets go
  // of the old one; without it two would exist for a moment. The position changes from centimetres
  // to metres: 250 becomes 2.5.
  TestFluid().reset(new Fluid(10000, world ? world->scene() : nullptr,
                              NxVec3(position.x * 0.01f, position.y * 0.01f, position.z * 0.01f), 0.1f, 10));
}

// After this createTestFluid can fill the holder again; a call with no fluid kept does nothing.
void ReleaseTestFluid() { TestFluid().reset(); }

void RegisterPhysicsScriptFunctions(lua_State* L) {
  using lb::Def;
  // The string is the name scripts call, so renaming a C++ function must leave its string alone or
  // existing scripts break.
  Def<&nxActorIsSleeping>(L, "nxActorIsSleeping");
  Def<&nxActorSetSleep>(L, "nxActorSetSleep");
  Def<&nxActorIsDynamic>(L, "nxActorIsDynamic");
  Def<&nxActorIsStatic>(L, "nxActorIsStatic");
  Def<&nxActorGetKinematic>(L, "nxActorGetKinematic");
  Def<&nxActorSetKinematic>(L, "nxActorSetKinematic");
  Def<&nxActorGetFrozen>(L, "nxActorGetFrozen");
  Def<&nxActorSetFrozen>(L, "nxActorSetFrozen");
  Def<&nxActorIsCollision>(L, "nxActorIsCollision");
  Def<&nxActorSetCollision>(L, "nxActorSetCollision");
  Def<&nxActorShow>(L, "nxActorShow");
  Def<&nxActorEnableGravity>(L, "nxActorEnableGravity");
  Def<&nxActorSetGravity>(L, "nxActorSetGravity");
  Def<&nxActorSetDumpings>(L, "nxActorSetDumpings");
  Def<&nxActorAddForce>(L, "nxActorAddForce");
  Def<&nxActorAddLocalForce>(L, "nxActorAddLocalForce");
  Def<&nxActorAddTorque>(L, "nxActorAddTorque");
  Def<&nxActorAddLocalTorque>(L, "nxActorAddLocalTorque");
  Def<&nxActorAddForceAtPos>(L, "nxActorAddForceAtPos");
  Def<&nxActorAddForceAtLocalPos>(L, "nxActorAddForceAtLocalPos");
  Def<&nxActorAddLocalForceAtPos>(L, "nxActorAddLocalForceAtPos");
  Def<&nxActorAddLocalForceAtLocalPos>(L, "nxActorAddLocalForceAtLocalPos");
  Def<&nxActorCreateCCDSkeleton>(L, "nxActorCreateCCDSkeleton");
  Def<&setMaterialToScene>(L, "setMaterialToScene");
  Def<&printNxStats>(L, "printNxStats");
  Def<&createTestFluid>(L, "createTestFluid");
  // The values come straight from the SDK enum, so what a script passes as NxFMode falls in the
  // range KnownMode accepts.
  lb::Constants(L, "NxFMode",
                {{"NX_FORCE", NX_FORCE},
                 {"NX_IMPULSE", NX_IMPULSE},
                 {"NX_VELOCITY_CHANGE", NX_VELOCITY_CHANGE},
                 {"NX_SMOOTH_IMPULSE", NX_SMOOTH_IMPULSE},
                 {"NX_SMOOTH_VELOCITY_CHANGE", NX_SMOOTH_VELOCITY_CHANGE},
                 {"NX_ACCELERATION", NX_ACCELERATION}});
}

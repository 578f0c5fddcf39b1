/*
 * Gives scripts ray casts, control of the physics bodies of level objects, conversions between
 * body and world space, a segment test against triggers, and laser beams. Body functions turn a
 * row into an actor through Body and report a missing one with -1 or a default vector. Ray
 * functions share one closest-hit query and differ in how much of the hit they hand back. Laser
 * functions draw nothing themselves: they pass beams to a hook that another layer installs, and
 * without it no beam is queued.
 */
#include "LUA/RayBodyFunctions.h"

#include <cmath>

#include "LUA/EngineFunctions.h"
#include "LUA/LuaBind.h"
#include "PhysX/Physics.h"
#include "PhysX/PhysScripts/PhysXScripts.h"
#include "PhysX/Raycasts.h"
#include "platform/physx/physx.h"
#include "render/SceneSetup.h"
#include "render/Visibility.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"

namespace {

constexpr float kWakeSeconds = 0.4f;

// The row must lie inside both tables, since their lengths are tested separately. Null also covers
// a row whose object has no actor, so callers test the result before using it.
NxActor* Body(uint32_t row) {
  if (row >= NakModels.count || row >= GameBodies.size()) return nullptr;
  return GameBodies[row].actor;
}
// The actor must not be null. Static and kinematic actors are left out because velocities and
// forces do not drive them.
bool Movable(NxActor* actor) { return actor->isDynamic() && !actor->readBodyFlag(NX_BF_KINEMATIC); }
NxVec3 Nx(const Vec3& v) { return NxVec3(v.x, v.y, v.z); }
Vec3 FromNx(const NxVec3& v) { return Vec3(v.x, v.y, v.z); }
NxVec3 Rotate(const NxMat33& r, const NxVec3& v) {
  const NxVec3 a = r.getRow(0), b = r.getRow(1), c = r.getRow(2);
  return NxVec3(a.x * v.x + a.y * v.y + a.z * v.z, b.x * v.x + b.y * v.y + b.z * v.z, c.x * v.x + c.y * v.y + c.z * v.z);
}
// Uses the columns where Rotate uses the rows, which multiplies by the transpose; for a pure
// rotation that is the inverse. With rows (0,-1,0), (1,0,0), (0,0,1), Rotate takes (1,0,0) to
// (0,1,0) and this takes it back.
NxVec3 RotateBack(const NxMat33& r, const NxVec3& v) {
  const NxVec3 a = r.getColumn(0), b = r.getColumn(1), c = r.getColumn(2);
  return NxVec3(a.x * v.x + a.y * v.y + a.z * v.z, b.x * v.x + b.y * v.y + b.z * v.z, c.x * v.x + c.y * v.y + c.z * v.z);
}

// --- rays ---------------------------------------------------------------------------

bool RayDetect(uint32_t mask, Vec3& from, Vec3& dir, float dist) {
  return RaycastAny(from, dir, dist, mask, kRayAllShapes);
}
bool Closest(uint32_t mask, const Vec3& from, const Vec3& dir, float dist, PhysicsRayHit& hit) {
  return RaycastClosestHit(from, dir, dist, hit, mask, kRayAllShapes);
}
bool RayDetectDist(uint32_t mask, Vec3& from, Vec3& dir, float dist, float& hitDistance) {
  PhysicsRayHit hit;
  // On a miss the function leaves before writing, so hitDistance keeps what it held; the position
  // and normal variants follow the same rule.
  if (!Closest(mask, from, dir, dist, hit)) return false;
  hitDistance = hit.distance;
  return true;
}
bool RayDetectDistPos(uint32_t mask, Vec3& from, Vec3& dir, float dist, lb::Into<Vec3> point, float& hitDistance) {
  PhysicsRayHit hit;
  if (!Closest(mask, from, dir, dist, hit)) return false;
  hitDistance = hit.distance;
  *point.object = Vec3(hit.point.x, hit.point.y, hit.point.z);
  return true;
}
bool RayDetectDistPosNorm(uint32_t mask, Vec3& from, Vec3& dir, float dist, lb::Into<Vec3> point,
                          lb::Into<Vec3> normal, float& hitDistance) {
  PhysicsRayHit hit;
  if (!Closest(mask, from, dir, dist, hit)) return false;
  hitDistance = hit.distance;
  *point.object = Vec3(hit.point.x, hit.point.y, hit.point.z);
  *normal.object = Vec3(hit.normal.x, hit.normal.y, hit.normal.z);
  return true;
}
// A miss leaves the contact zeroed.
bool RayGetContact(uint32_t mask, Vec3& from, Vec3& dir, float dist, lb::Into<ContactElement> contact) {
  PhysicsRayHit hit;
  ContactElement& c = *contact.object;
  c = ContactElement();
  if (!Closest(mask, from, dir, dist, hit)) return false;
  c.depth = hit.distance;
  c.pos = Vec3(hit.point.x, hit.point.y, hit.point.z);
  c.normal = Vec3(hit.normal.x, hit.normal.y, hit.normal.z);
  // From here the field names and contents part ways: colID takes the face index and, below,
  // averageColor takes the game material number, not a colour.
  c.colID = hit.faceIndex;
  c.material = hit.material;
  c.objectID = static_cast<uint32_t>(hit.owner);
  c.averageColor = static_cast<uint32_t>(hit.gameMaterial);
  return true;
}

// --- bodies ---------------------------------------------------------------------------

int32_t IsDynBodyEnabled(uint32_t row) {
  NxActor* actor = Body(row);
  if (!actor) return -1;
  // The answer rests on sleep alone: the kinematic flag that DynBodyEnable and DynBodyDisable
  // change is not read here.
  return actor->isSleeping() ? 0 : 1;
}
int32_t DynBodyEnable(uint32_t row) {
  if (!Body(row)) return -1;
  // The kinematic flag goes first, so that the body is already dynamic again when its sleep state
  // is changed.
  nxActorSetKinematic(row, false);
  nxActorSetSleep(row, false);
  return 1;
}
int32_t DynBodyDisable(uint32_t row) {
  if (!Body(row)) return -1;
  // Once kinematic, the body fails Movable, so later velocity and force calls leave it alone yet
  // still return 1.
  nxActorSetKinematic(row, true);
  return 1;
}
int32_t DynBodySetVelocity(uint32_t row, Vec3& velocity) {
  NxActor* actor = Body(row);
  if (!actor) return -1;
  // A body that cannot move is skipped without an error; -1 is kept for a row without a body.
  if (Movable(actor)) actor->setLinearVelocity(Nx(velocity));
  return 1;
}
int32_t DynBodyAddForceAtRelPos(uint32_t row, Vec3& force, Vec3& localPoint) {
  NxActor* actor = Body(row);
  if (!actor) return -1;
  if (!Movable(actor)) return 1;
  // A frozen axis would swallow its share of the impulse, so all six locks are released first.
  // They stay released afterwards, as nothing here sets them again.
  for (NxBodyFlag f : {NX_BF_FROZEN_POS_X, NX_BF_FROZEN_POS_Y, NX_BF_FROZEN_POS_Z, NX_BF_FROZEN_ROT_X,
                       NX_BF_FROZEN_ROT_Y, NX_BF_FROZEN_ROT_Z})
    actor->clearBodyFlag(f);
  // The point is in body space but the force is in world space. NX_IMPULSE changes the momentum at
  // once, whereas DynBodyAddForceAtPos uses NX_FORCE, whose effect depends on the time step. The
  // last argument wakes a sleeping body.
  actor->addForceAtLocalPos(Nx(force), Nx(localPoint), NX_IMPULSE, true);
  return 1;
}
int32_t DynBodyAddForceAtPos(uint32_t row, Vec3& force, Vec3& point) {
  NxActor* actor = Body(row);
  if (!actor) return -1;
  if (Movable(actor)) actor->addForceAtPos(Nx(force), Nx(point), NX_FORCE, true);
  return 1;
}

// --- transforms ------------------------------------------------------------------------

Vec3 LocalToWorldVec(uint32_t row, Vec3& v) {
  NxActor* actor = Body(row);
  // A direction is only turned, never shifted by the body's position; the position variants handle
  // that.
  return actor ? FromNx(Rotate(actor->getGlobalOrientation(), Nx(v))) : Vec3();
}
Vec3 WorldToLocalVec(uint32_t row, Vec3& v) {
  NxActor* actor = Body(row);
  return actor ? FromNx(RotateBack(actor->getGlobalOrientation(), Nx(v))) : Vec3();
}
Vec3 LocalToWorldPos(uint32_t row, Vec3& p) {
  NxActor* actor = Body(row);
  if (!actor) return Vec3();
  const NxMat34 pose = actor->getGlobalPose();
  const NxVec3 r = Rotate(pose.M, Nx(p));
  return Vec3(r.x + pose.t.x, r.y + pose.t.y, r.z + pose.t.z);
}
Vec3 WorldToLocalPos(uint32_t row, Vec3& p) {
  NxActor* actor = Body(row);
  if (!actor) return Vec3();
  const NxMat34 pose = actor->getGlobalPose();
  // Undoes LocalToWorldPos in reverse order: the translation comes off before the rotation is
  // undone. With an unrotated body at (10,0,0), the point (12,0,0) gives (2,0,0).
  return FromNx(RotateBack(pose.M, NxVec3(p.x - pose.t.x, p.y - pose.t.y, p.z - pose.t.z)));
}

// --- laser aim ----------------------------------------------------------------------------

LaserQueueHook g_laser;

// Every group but 21 and 25.
constexpr uint32_t kLaserRayGroups = 0xFDDFFFFFu;

float DrawLaserAim(Vec3& origin, Vec3& direction, float length, uint8_t raycastFlag, float width,
                   const ARGBColor& colour, uint32_t extra) {
  // The length and the raycast flag go on untouched; no ray is cast here, unlike in
  // drawLaserAimSector.
  if (g_laser.queue) g_laser.queue(origin, direction, length, raycastFlag, width, colour.Packed(), extra);
  return 0.0f;
}
void SetAimColor(const ARGBColor& colour) { AimColour = colour.Packed(); }
void SetSelectAimColor(const ARGBColor& colour) { SelectAimColour = colour.Packed(); }

// Holds the same names as RegisterRayBodyFunctions binds, so a function added or renamed there
// must be changed here too.
const char* const kNames[] = {
    "rayDetect", "rayDetectDist", "rayDetectDistPos", "rayDetectDistPosNorm", "rayGetContact",
    "segmentTriggerIntersect", "isDynBodyEnabled", "dynBodyEnable", "dynBodyDisable", "dynBodySetVelocity",
    "dynBodyAddForceAtRelPos", "dynBodyAddForceAtPos", "LocalToWorldVec", "WorldToLocalVec", "LocalToWorldPos",
    "WorldToLocalPos", "drawLaserAim", "drawLaserAimSector", "setAimColor", "setSelectAimColor",
};

}  // namespace

bool segmentTriggerIntersect(Vec3& a, Vec3& b, uint32_t trigger) {
  if (trigger >= TriggerTable.size() || !GetPhysics()) return false;
  const LevelTrigger& t = TriggerTable[trigger];
  // Into the box's frame (turned about the vertical by the trigger's angle),
  // then a slab test of the segment against the box.
  const float c = std::cos(t.yaw), s = std::sin(t.yaw);
  float half[3], from[3], to[3];
  // Each end is read as three floats in a row, which relies on x, y and z lying next to each other
  // in Vec3.
  const float* ends[2] = {&a.x, &b.x};
  float* local[2] = {from, to};
  for (int e = 0; e < 2; ++e) {
    const float dx = ends[e][0] - t.centre[0], dy = ends[e][1] - t.centre[1], dz = ends[e][2] - t.centre[2];
    local[e][0] = c * dx - s * dz;
    local[e][1] = dy;
    local[e][2] = s * dx + c * dz;
  }
  // The part of the segment still inside all slabs tested so far, as fractions from 0 at a to 1 at
  // b.
  float lo = 0.0f, hi = 1.0f;
  for (int k = 0; k < 3; ++k) {
    half[k] = std::fabs(t.boxMax[k] - t.boxMin[k]);
    const float d = to[k] - from[k];
    // The segment runs parallel to this pair of faces, so dividing by d is not possible. It either
    // misses outright or puts no limit on the range.
    if (std::fabs(d) < 1e-9f) {
      if (std::fabs(from[k]) > half[k]) return false;
      continue;
    }
    float t0 = (-half[k] - from[k]) / d, t1 = (half[k] - from[k]) / d;
    // A segment running towards the negative side meets the far face first; the swap keeps t0 as
    // the entry and t1 as the exit.
    if (t0 > t1) std::swap(t0, t1);
    lo = std::fmax(lo, t0), hi = std::fmin(hi, t1);
    // An empty range means a miss. Equal ends still count, so touching at a single point is a hit.
    if (lo > hi) return false;
  }
  return true;
}

void SetLaserQueueHook(const LaserQueueHook& hook) { g_laser = hook; }
const LaserQueueHook& GetLaserQueueHook() { return g_laser; }

int32_t drawLaserAimSector(Vec3& origin, float length, float step, float halfAngle, Vec3& angles, int32_t raycast,
                           float width, const ARGBColor& colour, uint32_t extra) {
  const float L = std::fabs(length), S = std::fabs(step), H = std::fabs(halfAngle);
  // A zero step would never end the loop below. Signs are dropped beforehand, so a negative
  // length, step or half angle acts like a positive one.
  if (L == 0.0f || S == 0.0f || H == 0.0f || S > H) return 0;
  if (raycast && (!GetPhysics() || !GetPhysics()->scene())) return 0;
  const uint32_t packed = colour.Packed();
  D3DXMATRIX m;
  D3DXMatrixRotationYawPitchRoll(&m, angles.y, angles.x, angles.z);
  // Turns the x axis by theta about the vertical, then applies the fan's own orientation; all
  // angles are in radians.
  auto dir = [&](float theta) {
    D3DXMATRIX turn;
    D3DXMatrixRotationYawPitchRoll(&turn, theta, 0.0f, 0.0f);
    const D3DXVECTOR3 x(1, 0, 0);
    D3DXVECTOR3 fan, out;
    D3DXVec3TransformNormal(&fan, &x, &turn);
    D3DXVec3TransformNormal(&out, &fan, &m);
    return out;
  };
  const D3DXVECTOR3 right = dir(H), left = dir(-H);
  const float corners[9] = {origin.x, origin.y, origin.z, origin.x + right.x * L, origin.y + right.y * L,
                            origin.z + right.z * L, origin.x + left.x * L, origin.y + left.y * L, origin.z + left.z * L};
  // Culls the fan by three points, the origin and the far ends of the two outermost beams, and
  // returns 0 before any ray is cast. With half angle 0.5 and step 0.25, a fan that passes gets
  // five beams.
  if (!PointListInViewPlanes(corners, 3, 3 * sizeof(float))) return 0;
  // The step is added to a running angle, as a designer's fan expects.
  for (float theta = -H; theta <= H; theta += S) {
    D3DXVECTOR3 d = dir(theta);
    float beam = L;
    if (raycast) {
      const float n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      if (n > 0.0f) d = D3DXVECTOR3(d.x / n, d.y / n, d.z / n);
      NxRaycastHit hit;
      // A hit shortens the beam, with its distance multiplied by 100, so 2.5 gives 250; a miss
      // keeps the full length.
      if (RaycastClosest(origin, d, L, hit, kLaserRayGroups, kRayAllShapes)) beam = hit.distance * 100.0f;
    }
    // The raycast flag goes out as 0 because any shortening has already been done above.
    if (g_laser.queue) g_laser.queue(origin, Vec3(d.x, d.y, d.z), beam, 0, width, packed, extra);
  }
  return 1;
}

const char* const* RayBodyFunctionNames(size_t* count) {
  *count = sizeof(kNames) / sizeof(kNames[0]);
  return kNames;
}

void RegisterRayBodyFunctions(lua_State* L) {
  using lb::Def;
  using lb::PureOut;
  Def<&RayDetect>(L, "rayDetect");
  // The PureOut number is the zero-based place of hitDistance in the parameter list: 4 here, then
  // 5 and 6 as the point and the normal come before it. It must move with the signature.
  Def<&RayDetectDist, PureOut<4>>(L, "rayDetectDist");
  Def<&RayDetectDistPos, PureOut<5>>(L, "rayDetectDistPos");
  Def<&RayDetectDistPosNorm, PureOut<6>>(L, "rayDetectDistPosNorm");
  Def<&RayGetContact>(L, "rayGetContact");
  Def<&segmentTriggerIntersect>(L, "segmentTriggerIntersect");
  Def<&IsDynBodyEnabled>(L, "isDynBodyEnabled");
  Def<&DynBodyEnable>(L, "dynBodyEnable");
  Def<&DynBodyDisable>(L, "dynBodyDisable");
  Def<&DynBodySetVelocity>(L, "dynBodySetVelocity");
  Def<&DynBodyAddForceAtRelPos>(L, "dynBodyAddForceAtRelPos");
  Def<&DynBodyAddForceAtPos>(L, "dynBodyAddForceAtPos");
  Def<&LocalToWorldVec>(L, "LocalToWorldVec");
  Def<&WorldToLocalVec>(L, "WorldToLocalVec");
  Def<&LocalToWorldPos>(L, "LocalToWorldPos");
  Def<&WorldToLocalPos>(L, "WorldToLocalPos");
  Def<&DrawLaserAim>(L, "drawLaserAim");
  Def<&drawLaserAimSector>(L, "drawLaserAimSector");
  Def<&SetAimColor>(L, "setAimColor");
  Def<&SetSelectAimColor>(L, "setSelectAimColor");
}

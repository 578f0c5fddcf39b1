/*
 * Moves one missile per Update and decides when it goes off. The state runs from kBuilt through
 * kBoost and kFlight to kExploded, which is reached by arrival, a raycast hit or the life timer;
 * the Update after that returns true. The translation row of world is the missile's position, read
 * by Position and written by MoveTo, and its z axis is the flight direction. The target pointer
 * and model index are not saved, so SetOwner has to run after a load to find them again.
 */
#include "Entity/Behavior/MissileOBehavior.h"

#include <cmath>
#include <cstdio>

#include "Boxes/ParticleEmitter.h"
#include "Entity/Behavior/TurretAim.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/ModelDrawRequests.h"
#include "LUA/Control/EntityList.h"
#include "LUA/LogMgr.h"
#include "PhysX/Explosions.h"
#include "PhysX/Raycasts.h"
#include "core/StepTime.h"
#include "core/XmlTree.h"
#include "persons/ModelTable.h"

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

// The shortest-arc rotation from +z to the unit direction d.
D3DXQUATERNION ArcFromZ(const D3DXVECTOR3& d) {
  const D3DXVECTOR3 z(0, 0, 1);
  const float dot = D3DXVec3Dot(&z, &d);
  D3DXQUATERNION q(0, 0, 0, 1);
  if (dot >= 1.0f - kEpsilon) return q;
  if (dot <= -1.0f + kEpsilon) {
    // Opposite: a half turn about an axis perpendicular to the direction.
    D3DXVECTOR3 axis, x(1, 0, 0), y(0, 1, 0);
    D3DXVec3Cross(&axis, &d, &x);
    if (D3DXVec3Length(&axis) < kEpsilon) D3DXVec3Cross(&axis, &d, &y);
    D3DXVec3Normalize(&axis, &axis);
    D3DXQuaternionRotationAxis(&q, &axis, 3.14159265f);
    return q;
  }
  D3DXVECTOR3 axis;
  D3DXVec3Cross(&axis, &z, &d);
  // This is twice the cosine of half the angle, which holds only for a direction of unit length.
  // For d = (1, 0, 0), dot is 0 and s is 1.414, giving (0, 0.707, 0, 0.707), a quarter turn about
  // y.
  const float s = std::sqrt((1.0f + dot) * 2.0f);
  q = D3DXQUATERNION(axis.x / s, axis.y / s, axis.z / s, s * 0.5f);
  D3DXQuaternionNormalize(&q, &q);
  return q;
}

D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
  D3DXVECTOR3 u;
  D3DXVec3Normalize(&u, &v);
  return u;
}

}  // namespace

int32_t& RocketCounter() {
  static int32_t counter = 0;
  return counter;
}

void CMissileOBehavior::TMissile::Read(const XmlNode* node) {
  if (!node) return;
  wait = DescNumber(node, "wait", wait, 0.0f);
  life_time = DescNumber(node, "life_time", life_time, 0.0f);
  max_speed = DescNumber(node, "max_speed", max_speed, 0.0f);
  force = DescNumber(node, "force", force, 0.0f);
  explode_radius = DescNumber(node, "explode_radius", explode_radius, 0.0f);
  explode_force = DescNumber(node, "explode_force", explode_force, 0.0f);
  explode_damage = DescNumber(node, "explode_damage", explode_damage, 0.0f);
  dps = DescNumber(node, "dps", dps, dps);
  if (const XmlAttribute* a = node->FindAttribute("mesh")) mesh = a->GetValue();
}

CMissileOBehavior::CMissileOBehavior() {
  className = "CMissileOBehavior";
  kind = 1;
  mode = kNone;
}

CMissileOBehavior::CMissileOBehavior(CEntity* entity, const XmlNode* desc) : CMissileOBehavior() {
  mode = kFollow;
  target = entity;
  if (entity) {
    // The ID and the player flag are what a save keeps; SetOwner looks the pointer up from them.
    // The point is filled too, so there is a place to fly to if the entity is not found later.
    targetID = entity->GetID();
    const EntityList* list = entity->GetList();
    targetIsPlayer = list && list->GetPlayer() == entity;
    targetPoint = entity->GetPosition();
  }
  ReadDesc(desc);
}

CMissileOBehavior::CMissileOBehavior(const D3DXVECTOR3& point, const XmlNode* desc) : CMissileOBehavior() {
  mode = kToPoint;
  targetPoint = point;
  ReadDesc(desc);
}

CMissileOBehavior::~CMissileOBehavior() {
  if (!emitterName.empty()) pescript::Unbind(emitterName);
}

void CMissileOBehavior::ReadDesc(const XmlNode* desc) {
  // A null description leaves the missile without mesh and emitter. Otherwise the emitter's name
  // takes the next number of the shared counter, which keeps the trails of several missiles apart.
  if (!desc) return;
  settings.Read(desc);
  meshModel = settings.mesh.empty() ? -1 : GetOrLoadModel(settings.mesh.c_str(), 0, false);
  lifeTimer.autoCheck = waitTimer.autoCheck = true;
  lifeTimer.Start(settings.life_time);
  waitTimer.Start(settings.wait);
  speed = 0.0f;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "rocket%d", int(RocketCounter()));
  emitterName = buffer;
  ++RocketCounter();
  pescript::Create(emitterName, "emitters/rocket_smok.emt");
}

void CMissileOBehavior::MoveTo(const D3DXVECTOR3& p) {
  world._41 = p.x;
  world._42 = p.y;
  world._43 = p.z;
}

// Only the first call has an effect. The object is not deleted here, because Update is still
// running on it; the next Update reports the end.
void CMissileOBehavior::Explode() {
  if (state == kExploded) return;
  state = kExploded;
  const D3DXVECTOR3 at = Position();
  const float where[3] = {at.x, at.y, at.z};
  ENGINE_LOG(1, "missile %s explodes at (%.0f, %.0f, %.0f)", emitterName.c_str(), at.x, at.y, at.z);
  if (ExplosionManager* explosions = GetExplosionManager())
    explosions->Add(new CSphericalExplosion(where, "Grenade"));
}

bool CMissileOBehavior::Home(const D3DXVECTOR3& start, float dt) {
  const D3DXVECTOR3 toTarget = Unit(targetPoint - start);
  const D3DXVECTOR3 z(0, 0, 1);
  D3DXVECTOR3 forward;
  D3DXVec3TransformNormal(&forward, &z, &world);
  forward = Unit(forward);
  float dot = D3DXVec3Dot(&toTarget, &forward);
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
  dot = dot < -1.0f ? -1.0f : (dot > 1.0f ? 1.0f : dot);
  const float angle = std::acos(dot) - kEpsilon;
  if (angle > 0.0f) {
    const float turn = angle < 0.5235988f ? angle : 0.5235988f;
    const D3DXQUATERNION from = ArcFromZ(forward), to = ArcFromZ(toTarget);
    // The turn is capped at 30 degrees. With dps 30 and dt 0.01, an angle of 60 degrees gives 0.5
    // * 0.3 = 0.15 of the way to the target direction; at 30 degrees or less it is 0.3.
    float t = turn / angle * settings.dps * dt;
    t = t > 1.0f ? 1.0f : t;
    D3DXQUATERNION q;
    D3DXQuaternionSlerp(&q, &from, &to, t);
    D3DXQuaternionNormalize(&q, &q);
    const D3DXVECTOR3 at = Position();
    // This overwrites the whole matrix, translation included, so the position is saved before and
    // put back after.
    D3DXMatrixRotationQuaternion(&world, &q);
    MoveTo(at);
  }
  // Speed grows per step, not per second: force 20 adds 20 each step up to max_speed. The last
  // check makes force the floor, even above a smaller max_speed.
  speed += settings.force;
  if (speed > settings.max_speed) speed = settings.max_speed;
  if (settings.force > speed) speed = settings.force;
  D3DXVec3TransformNormal(&forward, &z, &world);
  MoveTo(Position() + Unit(forward) * (speed * dt));
  const D3DXVECTOR3 left = targetPoint - start;
  return D3DXVec3Length(&left) < settings.explode_radius;
}

bool CMissileOBehavior::Update() {
  const float dt = GetStepTime()->step;
  lifeTimer.IsExpired();
  // With a null target the last known point stays in use.
  if (mode == kFollow && target) targetPoint = target->GetPosition();
  const D3DXVECTOR3 start = Position();
  // Happens on the first step only, so time between construction and that step does not count
  // against either timer.
  if (state == kBuilt) {
    lifeTimer.duration = settings.life_time;
    waitTimer.duration = settings.wait;
    lifeTimer.Restart();
    waitTimer.Restart();
    lifeTimer.autoCheck = waitTimer.autoCheck = true;
    launchValue = 10.0f;
    state = kBoost;
  }
  switch (state) {
    case kBoost: {
      // As in Home, but with a third of the force: at force 20 the first step gives 6.7, raised to
      // 20, and the second 26.7.
      speed += settings.force / 3.0f;
      if (speed > settings.max_speed) speed = settings.max_speed;
      if (settings.force > speed) speed = settings.force;
      // Forward along its z axis, down along its y axis at twice that rate.
      const D3DXVECTOR3 offset(0, -2.0f * speed * dt, speed * dt);
      D3DXVECTOR3 moved;
      D3DXVec3TransformNormal(&moved, &offset, &world);
      MoveTo(Position() + moved);
      if (waitTimer.IsExpired()) state = kFlight;
      break;
    }
    case kFlight:
      if (Home(start, dt)) Explode();
      break;
    case kExploded:
      return true;
    default:
      break;
  }
  if (state != kExploded) {
    const D3DXVECTOR3 moved = Position() - start;
    const float distance = D3DXVec3Length(&moved);
    PhysicsRayHit hit;
    // Tests the whole stretch just flown, which at 2000 units per second and a step of 0.02 is 40
    // units. MoveTo precedes Explode, which sets the explosion off at the current position.
    if (distance > 0.0f && RaycastClosestHit(start, Unit(moved), distance, hit, 3, kRayAllShapes)) {
      MoveTo(hit.point);
      Explode();
    }
  }
  if (meshModel != -1) PostModelDraw(ModelDrawRequest(meshModel, static_cast<const float*>(world)));
  if (!emitterName.empty()) {
    pescript::Activate(emitterName, true);
    pescript::SetGlobalPosition(emitterName, Position());
    pescript::SetDirection(emitterName, D3DXVECTOR3(0, 1, 0));
  }
  if (state != kExploded && lifeTimer.running && lifeTimer.IsExpired()) Explode();
  return false;
}

// Also replaces the pointer given to the constructor. If the lookup finds nothing, the target is
// null and the missile flies on to targetPoint.
void CMissileOBehavior::SetOwner(ObjectBehaviorList* list) {
  CObjectBehavior::SetOwner(list);
  meshModel = settings.mesh.empty() ? -1 : GetOrLoadModel(settings.mesh.c_str(), 0, false);
  target = nullptr;
  EntityList* entities = list ? list->Entities() : nullptr;
  if (targetID != -1 && entities) target = targetIsPlayer ? entities->GetPlayer() : entities->GetByID(targetID);
}

// Loading and saving share this sequence, so the order of the calls is the record's layout.
void CMissileOBehavior::Serialize(EntityArchive& ar) {
  CObjectBehavior::Serialize(ar);
  ar.Float(launchValue);
  ar.Float(speed);
  ar.Timer(waitTimer);
  ar.Timer(lifeTimer);
  ar.Index(targetID);
  ar.Bool(targetIsPlayer);
  ar.Vec(targetPoint);
  ar.Float(settings.wait);
  ar.Float(settings.life_time);
  ar.Float(settings.max_speed);
  ar.Float(settings.force);
  ar.Float(settings.explode_radius);
  ar.Float(settings.explode_force);
  ar.Float(settings.explode_damage);
  ar.Text(settings.mesh);
  ar.Int(state);
  ar.Int(mode);
  int32_t counter = RocketCounter();
  ar.Int(counter);
  ar.Text(emitterName);
  if (ar.Loading()) {
    if (state < kBuilt || state > kExploded) ar.Refuse("missile state out of range");
    if (mode < kFollow || mode > kNone) ar.Refuse("missile mode out of range");
    settings.dps = 30.0f;
    RocketCounter() = counter;
  }
}

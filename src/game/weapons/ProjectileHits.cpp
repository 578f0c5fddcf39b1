/*
 * Casts a ray along one step of a projectile's flight and lets the collision group of the closest
 * actor choose how the hit is handled. The handlers place the projectile, start sounds, emitters,
 * decals and pushes, and free the slot or let it fly on. Physics works in metres and the game in
 * centimetres, so points are scaled by 100 coming from the ray and by 0.01 going into a push.
 * Persons are reached through hooks that may be null, so each is tested before its call. A
 * separate entry point reports the noise of the player firing.
 */
#include "game/weapons/ProjectileHits.h"

#include <cmath>
#include <cstring>

#include "base/math/MathUtilRandom.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "effects/VisualEffects.h"
#include "game/weapons/ImpactEffects.h"
#include "game/weapons/ImpactModels.h"
#include "game/weapons/ProjectileSounds.h"
#include "game/weapons/ProjectilePool.h"
#include "game/weapons/WeaponHooks.h"
#include "persons/PersonTable.h"
#include "physics/Physics.h"
#include "physics/PhysXUtils.h"
#include "physics/Raycasts.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/items/ToolTable.h"
#include "physics/level/LevelPhysics.h"
#include "physics/ragdolls/Ragdoll.h"
#include "world/NakModel.h"
#include "world/SurfaceMaterials.h"

namespace {

// Collision groups a projectile meets: 0, 1, 2, 4, 7, 9, 13, 15, 16, 23, 26.
constexpr uint32_t kProjectileGroups = 0x481A297u;
constexpr int kActorGroupLooseBody = 23;
constexpr int kFlesh = 25, kToolItemMaterial = 5, kWaterMaterial = 7;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

float Random01() { return float(EngineRand()) / 32767.0f; }
// With draws from 0 to 32767 the result lies between -0.5 and 0.5, not -1 and 1, and values near 0
// are the most likely.
float RandomSigned() { return float(EngineRand() - EngineRand()) / 65534.0f; }

// Decided anew at each call: about nine in ten hits on these materials go through. Other materials
// use up no random number.
bool PassesThrough(int material) {
  return (material == 3 || material == 4 || material == 23) && Random01() < 0.9f;
}
// Material 23 is also in PassesThrough, which is asked first, so only the shots it stops can
// ricochet.
bool Ricochets(int material) {
  return material == 1 || material == 14 || material == 15 || material == 16 || material == 23;
}

// An unknown material gives -1, which FireHitEmitter ignores, so callers need no check of their
// own.
int ShotEmitter(int material, int which) {
  if (material < 0 || material >= GAME_MATERIAL_NUM) return -1;
  const GameMaterial& g = GameMaterials[material];
  return which == 0 ? g.shootEmitter1Index : g.shootEmitter2Index;
}
int ImpactModelOf(int material) {
  if (material < 0 || material >= GAME_MATERIAL_NUM) return -1;
  return GameMaterials[material].part3dModel;
}

struct Hit {
  float point[3];   // centimetres
  float normal[3];
  int material = -1;
  NxActor* actor = nullptr;
  int group = 0;
};

// Refers to the pool's own slot, so what a handler writes to p is the live projectile.
struct Segment {
  int slot;
  Projectile& p;
};

void Set(float out[3], const float in[3]) { std::memcpy(out, in, 3 * sizeof(float)); }
// A negative distance steps back against the direction. The distance counts in lengths of dir, so
// it is exact only for a unit vector.
void Along(float out[3], const float from[3], const float dir[3], float by) {
  for (int k = 0; k < 3; ++k) out[k] = from[k] + dir[k] * by;
}
// A zero vector stays zero instead of being divided by its length.
void Unit(const float in[3], float out[3]) {
  const float l = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
  for (int k = 0; k < 3; ++k) out[k] = l > 0 ? in[k] / l : 0.0f;
}

// A dynamic actor that is not kinematic: pushed at the point (centimetres)
// by force x mode and woken.
void Push(NxActor* actor, const float force[3], const float pointCm[3], NxForceMode mode) {
  if (!actor || !actor->isDynamic() || actor->readBodyFlag(NX_BF_KINEMATIC)) return;
  actor->addForceAtPos(NxVec3(force[0], force[1], force[2]),
                       NxVec3(pointCm[0] * 0.01f, pointCm[1] * 0.01f, pointCm[2] * 0.01f), mode, true);
  actor->wakeUp();
}

// The address of a local is enough for the tint, because the burst copies the colour before it
// returns.
void Fire(int emitter, const float point[3], const float normal[3], bool againstFlight, const Projectile& p) {
  const uint32_t tint = kWhite;
  FireHitEmitter(emitter, &tint, point, normal, againstFlight ? 1 : 0, p.direction);
}

// The player's shot that lands makes a noise where it landed.
void PlayerNoise(const Projectile& p, const float pointCm[3]) {
  // Silent unless the hook reports a player and that player is the shooter, so shots by others
  // raise nothing here.
  const WeaponEntityHooks& h = GetWeaponEntityHooks();
  int player = -1;
  float where[3];
  if (!h.playerEntity || !h.playerEntity(&player, where) || player != p.shooter) return;
  if (h.postPlayerDanger) h.postPlayerDanger(pointCm, 400.0f);
}

void BloodDecals(const float pointCm[3], const float direction[3], int kind) {
  const D3DXVECTOR3 at(pointCm[0], pointCm[1], pointCm[2]);
  const D3DXVECTOR3 dir(direction[0], direction[1], direction[2]);
  // An unchanged request count after the first call means no decal was added. Half of those cases
  // try again straight down with a smaller one. The sizes run from 25 to 55 for the first and from
  // 15 to 25 for the second.
  const int before = DecalRequestCount;
  AddDecalAt(at, &dir, 40.0f + 30.0f * RandomSigned(), kind, 0, 0, 0);
  if (DecalRequestCount == before && Random01() < 0.5f) {
    const D3DXVECTOR3 down(0.0f, -1.0f, 0.0f);
    AddDecalAt(at, &down, 20.0f + 10.0f * RandomSigned(), kind, 0, 0, 0);
  }
}

int HitSurface(Segment& s, const Hit& h) {
  Projectile& p = s.p;
  const int m = h.material;
  // Leaves before any sound, emitter or decal, so a shot that goes through leaves no trace on the
  // surface.
  if (PassesThrough(m)) {
    Set(p.position, h.point);
    return 1;
  }
  // The lit emitters' tint on terrain stays white (the struck triangle's
  // light value is not kept per face here).
  const uint32_t tint = kWhite;
  float effect[3];
  // One unit back along the flight, so the model and the particles start in front of the surface
  // rather than in it.
  Along(effect, h.point, p.direction, -1.0f);
  // Stored before the hit sound is asked for, since that call receives only the slot and the
  // material.
  Set(p.position, h.point);
  PlayProjectileHitSound(s.slot, m);
  const int model = ImpactModelOf(m);
  if (model != -1) {
    const float angles[3] = {0.0f, Random01() * 6.28f, 0.0f};
    SpawnImpactModel(model, effect, angles);
  }
  FireHitEmitter(m == kFlesh ? LevelImpactEffects.blood1 : ShotEmitter(m, 0), &tint, effect, h.normal, 0, p.direction);
  FireHitEmitter(m == kFlesh ? LevelImpactEffects.blood2 : ShotEmitter(m, 1), &tint, effect, h.normal, 0, p.direction);
  // Later tests override earlier ones: impact kind 5 takes a random size from 20 to 40 whatever
  // the material.
  float size = 3.0f;
  if (m == 0 || m == 21 || m == 22) size = 6.0f;
  if (m == 13) size = 7.5f;
  if (p.impactKind == 5) size = (Random01() + 1.0f) * 20.0f;
  const D3DXVECTOR3 at(h.point[0], h.point[1], h.point[2]);
  const D3DXVECTOR3 dir(p.direction[0], p.direction[1], p.direction[2]);
  AddDecalAt(at, &dir, size, p.impactKind, m, 0, 0);
  if (cv::ricohet && p.ricochetsLeft > 0 && Ricochets(m)) {
    // The caller stopped the flight sound before coming here, so a projectile that flies on needs
    // it started again.
    StartFlightSound(s.slot);
    // The direction mirrored at the surface: -(d turned by pi about n).
    const float* n = h.normal;
    // Example: direction (0.6, -0.8, 0) on a floor with normal (0, 1, 0) gives dn = -0.8 and a
    // mirrored direction of (0.6, 0.8, 0).
    const float dn = p.direction[0] * n[0] + p.direction[1] * n[1] + p.direction[2] * n[2];
    float r[3];
    for (int k = 0; k < 3; ++k) r[k] = p.direction[k] - 2.0f * dn * n[k];
    // Must run before the direction is overwritten below: it backs off along the old flight, about
    // 11 units from the surface in all, so the next step starts outside it.
    Along(p.position, effect, p.direction, -10.0f);
    // Scatters each component by up to 0.125 either way. The result is not brought back to unit
    // length, so the new speed varies a little too.
    for (float& c : r) c += RandomSigned() * 0.25f;
    for (int k = 0; k < 3; ++k) {
      // p.speed itself is left alone, so each ricochet starts from the same base speed and not
      // from the one already reduced.
      p.velocity[k] = r[k] * p.speed * 0.9f;
      p.direction[k] = r[k];
    }
    --p.ricochetsLeft;
    return 1;
  }
  RemoveProjectile(s.slot);
  // Reads the shooter from the slot just freed, so RemoveProjectile has to leave that field in
  // place.
  PlayerNoise(p, h.point);
  return 0;
}

// Kind 7 bodies react as tool items whatever their own material; kinds 1 and 6 must name a valid
// NakModels row. Any other body only ends the flight, with the player's noise.
int HitBody(Segment& s, const Hit& h, const GameObject* body) {
  Projectile& p = s.p;
  const int m = h.material;
  float unit[3];
  Unit(p.direction, unit);
  if (body && body->kind == 7) {
    const float push[3] = {unit[0] * p.bodyImpulse, unit[1] * p.bodyImpulse, unit[2] * p.bodyImpulse};
    // NX_ACCELERATION disregards mass, so light and heavy bodies are pushed alike, unlike the
    // NX_IMPULSE pushes on persons and loose bodies.
    Push(h.actor, push, h.point, NX_ACCELERATION);
    Fire(ShotEmitter(kToolItemMaterial, 0), h.point, h.normal, false, p);
    Fire(ShotEmitter(kToolItemMaterial, 1), h.point, h.normal, false, p);
    Set(p.position, h.point);
    if (p.kind == 0 || p.kind == 1) PlayProjectileHitSound(s.slot, kToolItemMaterial);
  } else if (body && (body->kind == 1 || body->kind == 6) && body->objIndex >= 0 &&
             uint32_t(body->objIndex) < NakModels.count) {
    NakModel& o = NakModels.rows[size_t(body->objIndex)];
    if (!o.active || !o.visible || PassesThrough(m)) {
      // Goes on 10 units behind the hit, so that the next ray does not start on the same surface.
      Along(p.position, h.point, p.direction, 10.0f);
      return 1;
    }
    const PersonRecord* shooter = p.shooter >= 0 && p.shooter < kPersonTableSize ? PersonTable[p.shooter] : nullptr;
    // A person who is not the player cannot harm an object of their own group: the shot vanishes
    // without damage, sound or particles.
    if (o.friendlyGroup != -1 && shooter && !shooter->IsPlayer && shooter->group == o.friendlyGroup) {
      RemoveProjectile(s.slot);
      return 0;
    }
    if (m == kFlesh) BloodDecals(h.point, p.direction, 1);
    DamageNakModel(body->objIndex, p.damage, false, p.secondaryDamage);
    Set(o.knockDirection, p.direction);
    Set(o.knockPoint, h.point);
    const float push[3] = {unit[0] * p.bodyImpulse, unit[1] * p.bodyImpulse, unit[2] * p.bodyImpulse};
    Push(h.actor, push, h.point, NX_ACCELERATION);
    float effect[3];
    Along(effect, h.point, p.direction, -1.0f);
    Fire(m == kFlesh ? LevelImpactEffects.blood1 : ShotEmitter(m, 0), effect, h.normal, false, p);
    Fire(m == kFlesh ? LevelImpactEffects.blood2 : ShotEmitter(m, 1), effect, h.normal, false, p);
    Set(p.position, effect);
    if (p.kind == 0 || p.kind == 1) PlayProjectileHitSound(s.slot, m);
  }
  PlayerNoise(p, h.point);
  RemoveProjectile(s.slot);
  return 0;
}

// Material and bone come from the link of the struck ragdoll body; h.material is not set for
// persons.
int HitPerson(Segment& s, const Hit& h, const RagdollBodyLink& link) {
  Projectile& p = s.p;
  const WeaponEntityHooks& hooks = GetWeaponEntityHooks();
  const int struck = link.person;
  const int m = link.material;
  float unit[3];
  Unit(p.direction, unit);
  const bool bothExist = hooks.entityExists && hooks.entityExists(p.shooter) && hooks.entityExists(struck);
  // The shooter's own body and persons of the same side do not stop a shot. Hostility is asked
  // only when both entities exist.
  if (struck == p.shooter || (bothExist && hooks.sameHostility && hooks.sameHostility(p.shooter, struck))) {
    Along(p.position, h.point, unit, 10.0f);
    return 1;
  }
  // Stopped only now, and not by the caller, so that a shot passing through a friend keeps its
  // flight sound.
  StopFlightSound(s.slot);
  const bool exists = hooks.entityExists && hooks.entityExists(struck);
  // A corpse is only pushed and its dying restarted, with no damage, wound or blood. With
  // NoDeadBodies set it is treated like a living person.
  if (exists && hooks.isDead && hooks.isDead(struck) && !NoDeadBodies) {
    const float push[3] = {p.direction[0] * p.personImpulse, p.direction[1] * p.personImpulse,
                           p.direction[2] * p.personImpulse};
    Push(h.actor, push, h.point, NX_IMPULSE);
    if (hooks.restartDying) hooks.restartDying(struck);
    return 0;
  }
  if (exists && hooks.postDamage) {
    ProjectileDamage d;
    // Only the main amount is scaled by the struck bone: 40 damage at a factor of 2 posts 80,
    // while the secondary amount goes out unchanged.
    d.amount = p.damage * link.boneFactor;
    d.secondAmount = p.secondaryDamage;
    d.hitBox = link.bone;
    Set(d.hitPoint, h.point);
    Set(d.direction, p.direction);
    d.impulse = p.personImpulse;
    d.factor = p.damageFactor;
    // Still the position from before the hit, because p.position moves to the hit point only
    // further down.
    Set(d.position, p.position);
    hooks.postDamage(struck, p.shooter, d);
  }
  const int bloodKind = exists && hooks.bloodType && hooks.bloodType(struck) == 1 ? 5 : 1;
  if (m == kFlesh && !NoBlood) BloodDecals(h.point, p.direction, bloodKind);
  if (m == kFlesh) {
    PersonRecord* person = struck >= 0 && struck < kPersonTableSize ? PersonTable[struck] : nullptr;
    if (person) {
      const bool large = p.impactKind == 5;
      // Impact kind 5 makes a wound of radius 80 and size 50 to 55; others get radius 30 and size
      // 15 to 20.
      person->woundKind = large ? 4 : 0;
      person->woundRadius = large ? 80.0f : 30.0f;
      person->woundSize = (large ? 50.0f : 15.0f) + Random01() * 5.0f;
      person->woundPending = 1;
      // The wound point lies 2 units outside the body, and its direction is the reversed normal,
      // pointing back into it.
      Along(person->woundPoint, h.point, h.normal, 2.0f);
      for (int k = 0; k < 3; ++k) person->woundDirection[k] = -h.normal[k];
    }
    if (!NoBlood && p.impactKind != 5) {
      float at[3];
      Along(at, h.point, h.normal, 10.0f);
      Fire(LevelImpactEffects.blood1, at, h.normal, false, p);
    }
  } else {
    Fire(ShotEmitter(m, 0), h.point, h.normal, false, p);
    Fire(ShotEmitter(m, 1), h.point, h.normal, false, p);
  }
  Set(p.position, h.point);
  PlayProjectileHitSound(s.slot, m);
  RemoveProjectile(s.slot);
  PlayerNoise(p, h.point);
  return 0;
}

int HitWater(Segment& s, const Hit& h) {
  Projectile& p = s.p;
  Set(p.position, h.point);
  // Bubbles appear only for a shot going down. The trail starts at p.position, so that has to be
  // at the water surface already.
  if (p.velocity[1] < 0.0f) EmitBubbleTrail(p.position, p.direction);
  float effect[3];
  Along(effect, h.point, p.direction, -1.0f);
  Fire(ShotEmitter(kWaterMaterial, 0), effect, h.normal, false, p);
  Fire(ShotEmitter(kWaterMaterial, 1), effect, h.normal, false, p);
  Set(p.position, h.point);
  PlayProjectileHitSound(s.slot, kWaterMaterial);
  // Water always ends the flight; nothing is carried on below the surface.
  RemoveProjectile(s.slot);
  return 0;
}

// The material is passed apart from the hit because it comes from the body's link. It is -1
// without one, and then no emitter fires.
int HitLooseBody(Segment& s, const Hit& h, int m) {
  Projectile& p = s.p;
  StopFlightSound(s.slot);
  const float push[3] = {p.direction[0] * p.personImpulse, p.direction[1] * p.personImpulse,
                         p.direction[2] * p.personImpulse};
  Push(h.actor, push, h.point, NX_IMPULSE);
  if (m == kFlesh && !NoBlood) BloodDecals(h.point, p.direction, 1);
  if (m != kFlesh) {
    Fire(ShotEmitter(m, 0), h.point, h.normal, false, p);
    Fire(ShotEmitter(m, 1), h.point, h.normal, false, p);
  } else if (!NoBlood) {
    Fire(LevelImpactEffects.blood1, h.point, h.normal, false, p);
    // This burst and the next are thrown back against the flight, while the first follows the
    // surface normal.
    Fire(LevelImpactEffects.blood2, h.point, h.normal, true, p);
    Fire(LevelImpactEffects.blood3, h.point, h.normal, true, p);
  }
  Set(p.position, h.point);
  PlayProjectileHitSound(s.slot, m);
  RemoveProjectile(s.slot);
  PlayerNoise(p, h.point);
  return 0;
}

// The surface material of a struck terrain triangle.
int TerrainMaterial(const NxActor& actor, uint32_t face) {
  // The face number is checked against both the triangle count and the size of the material list;
  // a failed check gives -1, which has no effects of its own.
  const auto* part = static_cast<const TriangleMeshData*>(actor.userData);
  return part && face < part->triangleCount && face < part->materials.size() ? int(part->materials[face]) : -1;
}

}  // namespace

// Returns 1 when the projectile flies on after a hit. A miss gives 0 as well as a hit handled to
// its end, so 0 alone does not tell them apart.
int TestProjectileSegment(int slot, float* start, const float end[3]) {
  ProjectilePool& pool = Projectiles();
  if (slot < 0 || uint32_t(slot) >= pool.highWater || !pool.slots[slot].active) return 0;
  Segment s{slot, pool.slots[slot]};
  const D3DXVECTOR3 from(start[0], start[1], start[2]);
  D3DXVECTOR3 dir(end[0] - start[0], end[1] - start[1], end[2] - start[2]);
  const float length = D3DXVec3Length(&dir);
  // A step of zero length keeps a zero direction instead of dividing by zero.
  if (length > 0.0f) dir /= length;
  NxRaycastHit ray;
  NxShape* shape = RaycastClosest(from, dir, length, ray, kProjectileGroups, kRayAllShapes);
  if (!shape) return 0;
  Hit h;
  h.actor = &shape->getActor();
  h.group = h.actor->getGroup();
  h.point[0] = ray.worldImpact.x * 100.0f;
  h.point[1] = ray.worldImpact.y * 100.0f;
  h.point[2] = ray.worldImpact.z * 100.0f;
  h.normal[0] = ray.worldNormal.x;
  h.normal[1] = ray.worldNormal.y;
  h.normal[2] = ray.worldNormal.z;
  void* user = h.actor->userData;
  switch (h.group) {
    case kActorGroupTerrain:
      StopFlightSound(slot);
      h.material = TerrainMaterial(*h.actor, ray.faceID);
      return HitSurface(s, h);
    case kActorGroupMapModel:
      StopFlightSound(slot);
      h.material = user ? MapModelTextureMaterial(*static_cast<const MapModelActorRecord*>(user)) : -1;
      return HitSurface(s, h);
    case kActorGroupGameBody: {
      StopFlightSound(slot);
      const auto* body = static_cast<const GameObject*>(user);
      // A body without its record is struck like a plain surface.
      if (!body) return HitSurface(s, h);
      h.material = body->surface;
      return HitBody(s, h, body);
    }
    case kActorGroupRagdoll: {
      const auto* link = static_cast<const RagdollBodyLink*>(user);
      // The kind tag is compared before the other fields are used. A body without a living table
      // entry is struck like a surface of material -1: a decal and the end of the flight, but no
      // emitters.
      if (!link || link->kind != kRagdollLinkKind || link->person < 0 || link->person >= kPersonTableSize ||
          !PersonTable[link->person]) {
        StopFlightSound(slot);
        return HitSurface(s, h);
      }
      return HitPerson(s, h, *link);
    }
    case kActorGroupWater:
      StopFlightSound(slot);
      return HitWater(s, h);
    case kActorGroupLooseBody: {
      StopFlightSound(slot);
      const auto* link = static_cast<const RagdollBodyLink*>(user);
      return HitLooseBody(s, h, link && link->kind == kRagdollLinkKind ? int(link->material) : -1);
    }
    // Groups the ray can meet but that have no handler only silence the flight sound.
    default:
      StopFlightSound(slot);
      return 0;
  }
}

// Posts the danger at the player's own position, whereas a landing shot posts it at the impact.
void RaiseShotAlarm(int shooter, int toolId) {
  if (toolId == -1) return;
  const WeaponEntityHooks& h = GetWeaponEntityHooks();
  int player = -1;
  float where[3];
  if (!h.playerEntity || !h.playerEntity(&player, where) || player != shooter) return;
  const ToolRecord* tool = GetToolRecord(toolId);
  if (!tool) return;
  // The tool record holds metres and the hook takes centimetres: 15 becomes 1500. A radius of zero
  // posts nothing.
  const float radius = tool->F32(ToolRecord::kDangerRadius) * 100.0f;
  if (radius < 1.1920929e-7f) return;
  if (h.postPlayerDanger) h.postPlayerDanger(where, radius);
}

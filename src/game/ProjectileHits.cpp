/*
 * Finds what a projectile meets on one stretch of its flight and carries out the consequences.
 * TestProjectileSegment casts a ray through ProbeProjectileSegment, lets nearer water take
 * precedence, and hands the hit to the handler chosen by the struck actor's group. The handlers
 * change the shared projectile slot in place: they return 1 when the shot flies on, with its new
 * position set, and 0 once they have removed it. Game positions are 100 times the physics units,
 * so points are scaled whenever they cross that border. RaiseShotAlarm stands apart and reports
 * the noise of the shot itself.
 */
#include "game/ProjectileHits.h"

#include <algorithm>
#include <cmath>

#include "PhysX/DynamicBody.h"
#include "game/SegmentHits.h"
#include "PhysX/LevelPhysics.h"
#include "PhysX/Physics.h"
#include "PhysX/Ragdoll.h"
#include "PhysX/Raycasts.h"
#include "PhysX/SurfaceMaterials.h"
#include "PhysX/ToolTable.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/MathUtilRandom.h"
#include "game/ImpactEffects.h"
#include "game/Interface.h"
#include "game/ImpactModels.h"
#include "game/Projectiles.h"
#include "persons/PersonTable.h"
#include "render/EmitterInstances.h"
#include "render/Decals.h"
#include "render/VisualEffects.h"
#include "world/NakModel.h"

namespace {

constexpr int kFlesh = 25, kToolItemMaterial = 5, kWaterMaterial = 7;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Actor group of loose bodies that carry a surface material.
constexpr uint16_t kLooseBodyGroup = 23;

float Random01() { return float(EngineRand()) / 32767.0f; }
float SignedRandom() {
  // The two draws are separate statements because C++ does not fix the order of calls within one
  // expression. With draws from 0 to 32767 the result lies between -0.5 and 0.5, and values near 0
  // are the likeliest.
  const int a = EngineRand();
  const int b = EngineRand();
  return float(a - b) / 65534.0f;
}

D3DXVECTOR3 V(const float v[3]) { return D3DXVECTOR3(v[0], v[1], v[2]); }
void Set(float out[3], const D3DXVECTOR3& v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }

bool PassesThrough(int material) {
  // The random number is drawn only for these three materials, and anew on each call. Material 23
  // is also in Ricochets, so the one shot in ten that does not pass may bounce off it.
  return (material == 3 || material == 4 || material == 23) && Random01() < 0.9f;
}

bool Ricochets(int material) {
  return material == 1 || material == 14 || material == 15 || material == 16 || material == 23;
}

int32_t ShotEmitter(int material, int which) {
  // The material can be -1, as ProbeProjectileSegment leaves it when the actor has no usable
  // record, so the range is checked before the table is indexed.
  if (material < 0 || material >= GAME_MATERIAL_NUM) return -1;
  return which == 0 ? GameMaterials[material].shootEmitter1Index : GameMaterials[material].shootEmitter2Index;
}

// A kinematic body counts as dynamic for PhysX, but it is moved by code and does not answer to
// forces.
bool ActorIsDynamic(const NxActor& actor) { return actor.isDynamic() && !actor.readBodyFlag(NX_BF_KINEMATIC); }

void Push(NxActor& actor, const D3DXVECTOR3& push, const D3DXVECTOR3& at, NxForceMode mode) {
  if (!ActorIsDynamic(actor)) return;
  actor.wakeUp();
  // The point goes from game to physics units: 250 becomes 2.5. The push itself is passed on
  // unscaled.
  actor.addForceAtPos(NxVec3(push.x, push.y, push.z), NxVec3(at.x * 0.01f, at.y * 0.01f, at.z * 0.01f), mode);
}

// The player's shot that lands makes a noise the AI hears within 4 m.
void PlayerNoise(const Projectile& p, const D3DXVECTOR3& point) {
  const ProjectileEntityHooks& h = GetProjectileEntityHooks();
  if (!h.playerId || !h.postDanger) return;
  const int player = h.playerId();
  // The test for -1 is needed by itself: without a player, a shot whose shooter is -1 would
  // otherwise match.
  if (player == -1 || player != p.shooter) return;
  const float at[3] = {point.x, point.y, point.z};
  h.postDanger(player, at, 400.0f);
}

// Blood on the surfaces around a flesh hit: one decal along the flight and,
// when that found nothing, at times one straight down.
void BloodDecals(const D3DXVECTOR3& point, const float direction[3], int kind) {
  const D3DXVECTOR3 dir = V(direction);
  // The size varies between 25 and 55, and for the decal straight down between 15 and 25. A result
  // of 0 means that no surface was found to take the decal.
  const bool placed = AddDecalAt(point, &dir, 40.0f + 30.0f * SignedRandom(), kind, 0, 0, 0) != 0;
  if (!placed && Random01() < 0.5f) {
    const D3DXVECTOR3 down(0, -1, 0);
    AddDecalAt(point, &down, 20.0f + 10.0f * SignedRandom(), kind, 0, 0, 0);
  }
}

void Fire(int32_t emitter, uint32_t tint, const D3DXVECTOR3& point, const D3DXVECTOR3& normal, bool against,
          int slot) {
  const float at[3] = {point.x, point.y, point.z};
  const float n[3] = {normal.x, normal.y, normal.z};
  FireHitEmitter(emitter, tint, at, n, against, slot);
}

int ProjectileHitSurface(const SegmentContext& segment, const ProjectileHit& hit) {
  const int slot = segment.slot;
  Projectile& p = Projectiles.slots[slot];
  const int m = hit.material;
  const D3DXVECTOR3 at = hit.point;
  // A shot that passes leaves no sound, decal or effect; it merely moves up to the point of the
  // hit.
  if (PassesThrough(m)) {
    Set(p.position, at);
    return 1;
  }
  const D3DXVECTOR3 dir = V(p.direction);
  // Effects start one direction vector in front of the surface, so that they do not begin inside
  // it.
  const D3DXVECTOR3 effect = at - dir;
  Set(p.position, at);
  PlayProjectileHitSound(slot, m);
  if (m >= 0 && m < GAME_MATERIAL_NUM && GameMaterials[m].part3dModel != -1) {
    const float e[3] = {effect.x, effect.y, effect.z};
    const float angles[3] = {0.0f, Random01() * 6.28f, 0.0f};
    SpawnImpactModel(GameMaterials[m].part3dModel, e, angles);
  }
  Fire(m == kFlesh ? ImpactEffects.blood[0] : ShotEmitter(m, 0), kWhite, effect, hit.normal, false, slot);
  Fire(m == kFlesh ? ImpactEffects.blood[1] : ShotEmitter(m, 1), kWhite, effect, hit.normal, false, slot);
  float size = 3.0f;
  if (m == 0 || m == 21 || m == 22) size = 6.0f;
  else if (m == 13) size = 7.5f;
  // This kind overrides the size chosen by material and gives a decal of 20 to 40.
  if (p.impactKind == 5) size = (Random01() + 1.0f) * 20.0f;
  AddDecalAt(at, &dir, size, p.impactKind, m, 0, 0);
  if (cv::ricohet && p.ricochetsLeft > 0 && Ricochets(m)) {
    // The flight sound was stopped before this handler was reached, so a shot that flies on after
    // a bounce has to start it again.
    StartFlightSound(slot);
    // The flight mirrored at the surface, with a little jitter.
    const D3DXVECTOR3 n = hit.normal;
    // Takes away twice the part of the flight that runs along the normal. With a direction of
    // (0.6, -0.8, 0) and a normal of (0, 1, 0) the dot product is -0.8, and the result is (0.6,
    // 0.8, 0).
    D3DXVECTOR3 r = dir - 2.0f * D3DXVec3Dot(&dir, &n) * n;
    // The shot restarts well in front of the surface, so that its next segment does not begin in
    // the surface it has just struck.
    Set(p.position, effect - 10.0f * dir);
    // Each axis is shifted by at most 0.125 either way.
    r.x += SignedRandom() * 0.25f;
    r.y += SignedRandom() * 0.25f;
    r.z += SignedRandom() * 0.25f;
    // The bounce takes a tenth off the velocity, while p.speed stays as it is: at a speed of 1000,
    // a second bounce starts from 900 again and not from 810.
    Set(p.velocity, r * p.speed * 0.9f);
    Set(p.direction, r);
    // The falling count bounds the number of bounces, so a shot between two hard walls still comes
    // to an end.
    --p.ricochetsLeft;
    return 1;
  }
  RemoveProjectile(slot);
  PlayerNoise(p, at);
  return 0;
}

// Placed map models are struck as surfaces.
int ProjectileHitMapModel(const SegmentContext& segment, const ProjectileHit& hit) {
  return ProjectileHitSurface(segment, hit);
}

// Tool items are pushed and show a fixed material's effects, while level objects can also take
// damage. A body of another kind, or a level object whose index is out of range, just ends the
// shot, without effects or a hit sound.
int ProjectileHitBody(const SegmentContext& segment, const ProjectileHit& hit) {
  const int slot = segment.slot;
  Projectile& p = Projectiles.slots[slot];
  const auto* object = static_cast<const GameObject*>(hit.actor->userData);
  // A body without its record is struck like a plain surface.
  if (!object) return ProjectileHitSurface(segment, hit);
  const D3DXVECTOR3 at = hit.point;
  D3DXVECTOR3 dir = V(p.direction), unit;
  D3DXVec3Normalize(&unit, &dir);
  const int m = hit.material;
  if (object->kind == kBodyToolItem) {
    // NX_ACCELERATION ignores the body's mass, so light and heavy objects gain the same speed from
    // a shot. Persons and loose bodies get NX_IMPULSE instead, where mass counts.
    Push(*hit.actor, unit * p.bodyImpulse, at, NX_ACCELERATION);
    Fire(ShotEmitter(kToolItemMaterial, 0), kWhite, at, hit.normal, false, slot);
    Fire(ShotEmitter(kToolItemMaterial, 1), kWhite, at, hit.normal, false, slot);
    Set(p.position, at);
    if (p.kind <= 1) PlayProjectileHitSound(slot, kToolItemMaterial);
  } else if ((object->kind == kBodyLevelObject || object->kind == kBodyOwnModelLevelObject) &&
             object->objIndex >= 0 && uint32_t(object->objIndex) < NakModels.count) {
    NakModel* row = GetNakModel(object->objIndex);
    // Objects that are missing, inactive or hidden let the shot through, and so does a lucky draw
    // for the material. The new position lies beyond the point of the hit, so that the next
    // segment does not meet the same face again.
    if (!row || !row->active || !row->visible || PassesThrough(m)) {
      Set(p.position, at + 10.0f * dir);
      return 1;
    }
    // Shots of a friendly group's own members vanish at the object.
    const PersonRecord* shooter =
        p.shooter >= 0 && p.shooter < kPersonTableSize ? PersonTable[p.shooter] : nullptr;
    // The main hero is exempt: his shots strike objects of a friendly group even if he belongs to
    // it. A friendlyGroup of -1 turns the rule off.
    if (row->friendlyGroup != -1 && shooter && p.shooter != MainHeroPersons[0] &&
        shooter->group == row->friendlyGroup) {
      RemoveProjectile(slot);
      return 0;
    }
    if (m == kFlesh) BloodDecals(at, p.direction, 1);
    DamageNakModel(object->objIndex, p.damage, false, p.secondaryDamage);
    Push(*hit.actor, unit * p.bodyImpulse, at, NX_ACCELERATION);
    const D3DXVECTOR3 effect = at - dir;
    Fire(m == kFlesh ? ImpactEffects.blood[0] : ShotEmitter(m, 0), kWhite, effect, hit.normal, false, slot);
    Fire(m == kFlesh ? ImpactEffects.blood[1] : ShotEmitter(m, 1), kWhite, effect, hit.normal, false, slot);
    Set(p.position, effect);
    if (p.kind <= 1) PlayProjectileHitSound(slot, m);
  }
  PlayerNoise(p, at);
  RemoveProjectile(slot);
  return 0;
}

void WriteWoundRequest(PersonRecord& record, const Projectile& p, const D3DXVECTOR3& at) {
  // The wound lies a little inside the body, seen from the shooter's side;
  // the large impacts burn a wider wound.
  const bool large = p.impactKind == 5;
  for (int k = 0; k < 3; ++k) {
    // The point moves along the flight into the body, while the wound's direction points back
    // against it.
    record.WoundPoint[k] = at[k] + p.direction[k] * 2.0f;
    record.WoundDirection[k] = -p.direction[k];
  }
  record.WoundRadius = large ? 80.0f : 30.0f;
  // Gives 50 to 55 for the large impact and 15 to 20 otherwise.
  record.WoundSize = (large ? 50.0f : 15.0f) + 5.0f * Random01();
  record.DecalPendingValue = large ? 4 : 0;
  // A record holds a single request: a second hit before this one is used overwrites its point,
  // direction and sizes.
  record.DecalPending = 1;
}

int ProjectileHitPerson(const SegmentContext& segment, const ProjectileHit& hit) {
  const int slot = segment.slot;
  Projectile& p = Projectiles.slots[slot];
  const auto* link = static_cast<const RagdollBodyLink*>(hit.actor->userData);
  const ProjectileEntityHooks& h = GetProjectileEntityHooks();
  // The value -1 covers three cases at once: no link, no personState hook, and a person the hook
  // does not know. All of them lead to the surface handler below.
  const int state = link && h.personState ? h.personState(link->person) : -1;
  // A hit box without its person, or a person without an entity, is struck
  // like a plain surface.
  if (!link || link->kind != kRagdollLinkKind || state == -1) {
    // TestProjectileSegment leaves the sound running for persons, so it has to stop here before
    // the surface handler takes over.
    StopFlightSound(slot);
    return ProjectileHitSurface(segment, hit);
  }
  const int person = link->person;
  D3DXVECTOR3 dir = V(p.direction), unit;
  D3DXVec3Normalize(&unit, &dir);
  const D3DXVECTOR3 at = hit.point;
  // The shooter's own body and its allies let the shot through.
  if (person == p.shooter || (p.shooter != -1 && h.sameHostility && h.sameHostility(p.shooter, person))) {
    Set(p.position, at + 10.0f * unit);
    return 1;
  }
  StopFlightSound(slot);
  // A person in state 1 takes no damage and is only pushed, and restartDying is called only if the
  // body can move. With NoDeadBodies set, such a person goes through the damage branch like
  // others.
  if (state == 1 && !NoDeadBodies) {
    if (ActorIsDynamic(*hit.actor)) {
      Push(*hit.actor, dir * p.personImpulse, at, NX_IMPULSE);
      if (h.restartDying) h.restartDying(person);
    }
  } else if (h.damagePerson) {
    const float point[3] = {at.x, at.y, at.z};
    // The bone scales the damage: 20 on a bone with a factor of 1.5 is reported as 30. The
    // secondary damage is passed on unscaled.
    h.damagePerson(person, p.shooter, p.damage * link->boneFactor, p.secondaryDamage, link->bone, point,
                   p.direction, p.personImpulse, p.damageFactor);
    if (person == MainHeroPersons[0]) AddHitDirectionMarker(p.direction);
  }
  const int bloodKind = h.bloodType && h.bloodType(person) == 1 ? 5 : 1;
  const int m = link->material;
  if (m == kFlesh && !NoBlood) BloodDecals(at, p.direction, bloodKind);
  // NoBlood holds back the decals and the blood emitter, but the wound on the model is still
  // requested.
  if (m == kFlesh) {
    // The body wound: the person's effects lay it on its model.
    if (PersonRecord* record = person >= 0 && person < kPersonTableSize ? PersonTable[person] : nullptr)
      WriteWoundRequest(*record, p, at);
    if (!NoBlood && p.impactKind != 5)
      Fire(ImpactEffects.blood[0], kWhite, at + 10.0f * hit.normal, hit.normal, false, slot);
  } else {
    Fire(ShotEmitter(m, 0), kWhite, at, hit.normal, false, slot);
    Fire(ShotEmitter(m, 1), kWhite, at, hit.normal, false, slot);
  }
  Set(p.position, at);
  PlayProjectileHitSound(slot, m);
  RemoveProjectile(slot);
  PlayerNoise(p, at);
  return 0;
}

int ProjectileHitWater(const SegmentContext& segment, const ProjectileHit& hit) {
  const int slot = segment.slot;
  Projectile& p = Projectiles.slots[slot];
  Set(p.position, hit.point);
  const int32_t bubbles = ImpactEffects.waterBubbles;
  // Bubbles appear only for a shot on its way down. The emitter is a single shared instance, so it
  // is moved along the path instead of one being made for each point.
  if (p.velocity[1] < 0.0f && GetEmitterInstance(bubbles)) {
    const D3DXVECTOR3 from = hit.point, to = hit.point + 300.0f * V(p.direction);
    for (int j = 0; j < 50; ++j) {
      {
        EmitterAccess e(bubbles);
        if (!e) break;
        // Dividing by 49 puts the first of the 50 points at the surface and the last one exactly
        // at the end of the path, with steps of 300 / 49, about 6.1 direction lengths.
        e->position = from + (to - from) * (float(j) / 49.0f);
        e->tintOn = 0;
        e->alwaysOn = 0;
        e->isOn = 1;
        e->ownerShows = 1;
        e->isEmitting = 1;
        e->spawnCountdown = 0.0f;
      }
      RefreshEmitterInstance(bubbles);
    }
    // The loop has left alwaysOn at 0, so it is set again once the last point is done.
    if (EmitterAccess e{bubbles}) e->alwaysOn = 1;
  }
  const D3DXVECTOR3 effect = hit.point - V(p.direction);
  Fire(ShotEmitter(kWaterMaterial, 0), kWhite, effect, hit.normal, false, slot);
  Fire(ShotEmitter(kWaterMaterial, 1), kWhite, effect, hit.normal, false, slot);
  Set(p.position, hit.point);
  PlayProjectileHitSound(slot, kWaterMaterial);
  RemoveProjectile(slot);
  return 0;
}

int ProjectileHitLooseBody(const SegmentContext& segment, const ProjectileHit& hit) {
  const int slot = segment.slot;
  Projectile& p = Projectiles.slots[slot];
  StopFlightSound(slot);
  Push(*hit.actor, V(p.direction) * p.personImpulse, hit.point, NX_IMPULSE);
  const int m = hit.material;
  // Flesh with NoBlood set falls through both branches: the body is pushed and the sound plays,
  // but no effect is fired.
  if (m == kFlesh && !NoBlood) {
    BloodDecals(hit.point, p.direction, 1);
    Fire(ImpactEffects.blood[0], kWhite, hit.point, hit.normal, false, slot);
    Fire(ImpactEffects.blood[1], kWhite, hit.point, hit.normal, true, slot);
    Fire(ImpactEffects.blood[2], kWhite, hit.point, hit.normal, true, slot);
  } else if (m != kFlesh) {
    Fire(ShotEmitter(m, 0), kWhite, hit.point, hit.normal, false, slot);
    Fire(ShotEmitter(m, 1), kWhite, hit.point, hit.normal, false, slot);
  }
  Set(p.position, hit.point);
  PlayProjectileHitSound(slot, m);
  RemoveProjectile(slot);
  PlayerNoise(p, hit.point);
  return 0;
}

}  // namespace

ProjectileHandler ProbeProjectileSegment(const float start[3], const float end[3], ProjectileHit& out) {
  D3DXVECTOR3 dir = V(end) - V(start);
  const float length = D3DXVec3Length(&dir);
  // Written as a negated comparison so that a NaN length is refused along with zero; the second
  // test refuses infinite lengths. This also keeps the division below from a zero divisor.
  if (!(length > 0.0f) || !std::isfinite(length)) return ProjectileHandler::None;
  dir /= length;
  NxRaycastHit hit;
  if (!RaycastClosest(V(start), dir, length, hit, kProjectileRayGroups, kRayAllShapes) || !hit.shape)
    return ProjectileHandler::None;
  NxShape* shape = hit.shape;
  NxActor& actor = shape->getActor();
  out.actor = &actor;
  out.actorGroup = actor.getGroup();
  // The physics engine reports the point in its own units: 2.5 becomes 250 in the game's.
  out.point = D3DXVECTOR3(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z) * 100.0f;
  out.normal = D3DXVECTOR3(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
  out.face = hit.faceID;
  out.material = -1;
  // The group decides what userData points to, so each cast is valid only under its own case. A
  // body put into another group must carry that group's record.
  switch (out.actorGroup) {
    case kActorGroupTerrain: {
      const auto* part = static_cast<const TriangleMeshData*>(actor.userData);
      // A level mesh has a material per triangle, looked up by the face that was struck. A face
      // outside the list leaves the material at -1.
      if (part && hit.faceID < part->materials.size()) out.material = part->materials[hit.faceID];
      return ProjectileHandler::Surface;
    }
    case kActorGroupGameBody: {
      const auto* object = static_cast<const GameObject*>(actor.userData);
      if (object) out.material = object->surface;
      return ProjectileHandler::Body;
    }
    case kActorGroupRagdoll:
    case kLooseBodyGroup: {
      const auto* link = static_cast<const RagdollBodyLink*>(actor.userData);
      if (link && link->kind == kRagdollLinkKind) out.material = link->material;
      return out.actorGroup == kActorGroupRagdoll ? ProjectileHandler::Person : ProjectileHandler::LooseBody;
    }
    case kActorGroupMapModel:
      out.material = MapModelActorSurface(actor);
      return ProjectileHandler::MapModel;
    case kActorGroupWater:
      out.material = kWaterMaterial;
      return ProjectileHandler::Water;
    // The actor, point and normal are already filled in by now, so a non-null actor does not by
    // itself mean that there is a handler.
    default:
      return ProjectileHandler::None;
  }
}

int TestProjectileSegment(int slot, float* start, const float end[3]) {
  // A result of 0 therefore also stands for a slot that is out of range or not in use, and further
  // down for a segment that met nothing.
  if (slot < 0 || uint32_t(slot) >= Projectiles.count || !Projectiles.slots[slot].active) return 0;
  const SegmentContext segment{slot, start, end};
  ProjectileHit hit;
  const ProjectileHandler handler = ProbeProjectileSegment(start, end, hit);
  // The level's water surfaces: water met before what the ray struck ends the shot there.
  ProjectileHit water;
  float waterPoint[3], waterNormal[3];
  if (SegmentHitsWater(start, end, waterPoint, waterNormal)) {
    water.point = V(waterPoint);
    water.normal = V(waterNormal);
    water.material = kWaterMaterial;
    const D3DXVECTOR3 toWater = water.point - V(start), toHit = hit.point - V(start);
    // Distances are measured from the start of the segment: with water at 120 and a wall at 300
    // the shot ends in the water, and the wall is never handled. Without an actor the water counts
    // at any distance on the segment.
    if (!hit.actor || D3DXVec3Length(&toWater) < D3DXVec3Length(&toHit)) {
      StopFlightSound(slot);
      return ProjectileHitWater(segment, water);
    }
  }
  if (!hit.actor) return 0;
  // Persons are left out because the shot may pass through the shooter or an ally;
  // ProjectileHitPerson stops the sound itself once the hit counts.
  if (handler != ProjectileHandler::Person) StopFlightSound(slot);
  switch (handler) {
    case ProjectileHandler::Surface:
      return ProjectileHitSurface(segment, hit);
    case ProjectileHandler::MapModel:
      return ProjectileHitMapModel(segment, hit);
    case ProjectileHandler::Body:
      return ProjectileHitBody(segment, hit);
    case ProjectileHandler::Person:
      return ProjectileHitPerson(segment, hit);
    case ProjectileHandler::Water:
      return ProjectileHitWater(segment, hit);
    case ProjectileHandler::LooseBody:
      return ProjectileHitLooseBody(segment, hit);
    case ProjectileHandler::None:
      break;
  }
  return 0;
}

void RaiseShotAlarm(int shooter, int toolId) {
  const ProjectileEntityHooks& h = GetProjectileEntityHooks();
  if (toolId == -1 || !h.playerId || !h.postDanger || !h.entityPosition) return;
  const int player = h.playerId();
  // Only the player's own shots raise the alarm, and a player of -1 must not match a shooter of
  // -1.
  if (player == -1 || player != shooter) return;
  const ToolRecord* tool = GetToolRecord(toolId);
  if (!tool) return;
  // The fraction is dropped before scaling: 12.7 becomes 12 and then 1200 units, while 0.9 becomes
  // 0 and raises no alarm at all.
  const float radius = float(int(tool->F32(ToolRecord::kDangerRadius))) * 100.0f;
  if (!(radius >= 1.1920929e-7f)) return;
  float position[3];
  if (!h.entityPosition(player, position)) return;
  h.postDanger(player, position, radius);
}

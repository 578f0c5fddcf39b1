/*
 * Turns the active damage marker of the owner's animation into hits. Each update fetches the
 * marked bone's matrix, lays one blade segment along its x axis at the current pose, casts rays
 * along it and posts a damage event per newly struck target. The data passes from BuildSweep
 * through CastSweep to ApplyHits by way of sweep and sweepDirection, so they must run in that
 * order. The first step after a gap only stores the pose, because the direction of a blow needs
 * two. hitPairs remembers who was struck until the marker changes or ends.
 */
#include "Entity/Brain/MarkerBrain.h"

#include <algorithm>

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/InventoryAb.h"
#include "Entity/Ability/MoverAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "LUA/Control/EntityList.h"
#include "PhysX/Physics.h"
#include "PhysX/Ragdoll.h"
#include "PhysX/Raycasts.h"
#include "core/ConsoleVars.h"
#include "core/DebugQueues.h"
#include "game/Interface.h"
#include "persons/AnimationMapping.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "persons/Skeleton.h"
#include "persons/SkeletonAnimator.h"
#include "render/Trails.h"

namespace {

constexpr float kContinuationOffset = 10.0f;  // units past the owner's own body
constexpr float kMinContinuation = 11.0f;
constexpr float kBodyPush = 1500.0f;
constexpr float kStaminaDamage = 25.0f;
constexpr uint32_t kFirstPassGroups = 75604887u;   // bodies, controllers, level
constexpr uint32_t kSecondPassGroups = 75604631u;  // the same without controllers
constexpr int kRpgTrailStart = 118, kRpgTrailEnd = 119;

D3DXVECTOR3 Transform(const D3DXMATRIX& m, float x) {
  D3DXVECTOR3 out;
  const D3DXVECTOR3 in(x, 0.0f, 0.0f);
  D3DXVec3TransformCoord(&out, &in, &m);
  return out;
}

}  // namespace

MarkerSegment MakeMarkerSegment(const D3DXVECTOR3& start, const D3DXVECTOR3& end, const D3DXVECTOR3& origin) {
  MarkerSegment s;
  s.start = start;
  s.end = end;
  s.origin = origin;
  const D3DXVECTOR3 d = end - start;
  s.length = D3DXVec3Length(&d);
  s.direction = s.length > 0.0f ? d / s.length : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  return s;
}

void CMarkerBrain::Serialize(EntityArchive& ar) {
  CBrain::Serialize(ar);
  ar.Text(markerText);
  if (ar.Loading()) {
    // A null marker makes the next Update treat the marker it finds as new, which empties
    // hitPairs, and without a previous pose that step deals no damage.
    activeMarker = nullptr;
    boneIndex = -1;
    hasPrevious = false;
  }
}

float CMarkerBrain::ToolDamage() const {
  auto* inventory = owner ? owner->Ability<CInventoryAb>(kInventorySlot) : nullptr;
  const InventoryItem* item = inventory ? inventory->GetCurrentItem() : nullptr;
  return item ? float(item->damage) : 15.0f;
}

void CMarkerBrain::EndWindow() {
  hitPairs.clear();
  debugSegments.clear();
  hasPrevious = false;
}

bool CMarkerBrain::BuildSweep(const D3DXMATRIX& current, const D3DXMATRIX* previous, float p1, float p2) {
  sweep.clear();
  if (!previous) return false;
  const MarkerSegment blade = MakeMarkerSegment(Transform(current, p1), Transform(current, p2), Transform(current, 0.0f));
  sweep.push_back(blade);
  if (cv::tracedebug) debugSegments.push_back(blade);
  if (const auto* rpg = owner ? owner->Ability<CRpgAb>(kRpgSlot) : nullptr) {
    const float t1 = rpg->Param(kRpgTrailStart).floatValue, t2 = rpg->Param(kRpgTrailEnd).floatValue;
    AddTrailSegment(owner, blade.origin + t1 * blade.direction, blade.origin + t2 * blade.direction);
  }
  // Only the translation rows are compared, so a bone that merely turns about its own origin
  // yields a zero direction and its hits carry no push direction.
  const D3DXVECTOR3 moved(current._41 - previous->_41, current._42 - previous->_42, current._43 - previous->_43);
  const float length = D3DXVec3Length(&moved);
  sweepDirection = length > 0.0f ? moved / length : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  return true;
}

std::vector<MarkerHit> CMarkerBrain::CastSweep() {
  std::vector<MarkerHit> found;
  std::vector<MarkerSegment> again;
  // Several segments can meet the same shape; different shapes of one person all stay in the list,
  // and ApplyHits reduces them to one event.
  const auto seen = [&](const void* shape) {
    return std::any_of(found.begin(), found.end(), [&](const MarkerHit& h) { return h.shape == shape; });
  };
  const auto cast = [&](const MarkerSegment& s, uint32_t groups, MarkerHit& out) -> bool {
    NxRaycastHit hit;
    NxShape* shape = RaycastClosest(s.start, s.direction, s.length, hit, groups, kRayAllShapes);
    if (!shape) return false;
    NxActor& actor = shape->getActor();
    out = MarkerHit();
    out.shape = shape;
    out.point = D3DXVECTOR3(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z) * 100.0f;
    out.normal = D3DXVECTOR3(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
    // The actor's group tells what userData points at, so it is tested before each cast; other
    // groups keep entity -1.
    if (actor.getGroup() == kActorGroupController) {
      const auto* entity = static_cast<const CEntity*>(actor.userData);
      out.entity = entity ? entity->GetID() : -1;
      out.controller = true;
    } else if (actor.getGroup() == kActorGroupRagdoll) {
      const auto* link = static_cast<const RagdollBodyLink*>(actor.userData);
      if (link && link->kind == kRagdollLinkKind) {
        out.entity = link->person;
        out.bone = link->bone;
        out.multiplier = link->boneFactor;
      }
    }
    return true;
  };
  // Resumes a ray 10 units beyond an impact: a 50 unit segment hit at 15 goes on from 25 with 25
  // left. Segments of 11 units or less are not resumed, which lets the loop over the growing list
  // come to an end.
  const auto continueBehind = [&](const MarkerSegment& s, const MarkerHit& hit) {
    if (s.length > kMinContinuation)
      sweep.push_back(MakeMarkerSegment(hit.point + kContinuationOffset * s.direction, s.end, hit.point));
  };
  const EntityList* list = owner->GetList();
  const CEntity* player = list ? list->GetPlayer() : nullptr;
  // Continued segments go on the end and are cast in the same pass.
  for (size_t i = 0; i < sweep.size(); ++i) {
    // Copied, because continueBehind appends to sweep and may move its storage, which would leave
    // a reference dangling.
    const MarkerSegment s = sweep[i];
    MarkerHit hit;
    if (!cast(s, kFirstPassGroups, hit)) continue;
    if (!hit.controller && hit.entity == owner->GetID()) {
      continueBehind(s, hit);
      continue;
    }
    if (hit.controller && (!player || hit.entity != player->GetID())) {
      // Persons are struck on their hit boxes, not on their capsules.
      continueBehind(s, hit);
      // The whole segment is cast again without controllers, since the resumed part starts past
      // the capsule's surface and could miss a hit box just behind it.
      again.push_back(s);
      continue;
    }
    // A shape of no entity lands here too and ends its segment, so it shields whatever lies behind
    // it.
    if (!seen(hit.shape)) found.push_back(hit);
  }
  for (const MarkerSegment& s : again) {
    MarkerHit hit;
    if (!cast(s, kSecondPassGroups, hit)) continue;
    if (!hit.controller && hit.entity == owner->GetID()) continue;
    if (!seen(hit.shape)) found.push_back(hit);
  }
  return found;
}

// Posts at most one event per target and marker. The first accepted hit decides bone and
// multiplier, since hitPairs then holds the pair and later boxes of the same person are skipped.
void CMarkerBrain::ApplyHits(const std::vector<MarkerHit>& found, float pushFactor) {
  const EntityList* list = owner->GetList();
  const float damage = ToolDamage();
  const auto recorded = [&](int target) {
    return std::find(hitPairs.begin(), hitPairs.end(), std::make_pair(activeMarker, target)) != hitPairs.end();
  };
  for (const MarkerHit& hit : found) {
    CEntity* target = list ? list->GetByID(hit.entity) : nullptr;
    if (!target || recorded(hit.entity)) continue;
    // The event belongs to this function until it is posted, hence the delete on both refusing
    // paths; a refused target is not recorded and may be tested again.
    auto* event = new CDamageEvent();
    event->sender = owner->GetID();
    event->target = hit.entity;
    event->desc.kind = 3;
    if (hit.controller) {
      if (!target->IsPlayer()) {
        delete event;
        continue;
      }
      event->desc.damage = damage;
      event->desc.staminaDamage = kStaminaDamage;
      // The hero sees where the blow came from.
      const D3DXVECTOR3 blow = target->GetPosition() - owner->GetPosition();
      const float along[3] = {blow.x, blow.y, blow.z};
      AddHitDirectionMarker(along);
      if (auto* mover = target->Ability<CMoverAb>(kMoverSlot)) {
        // A push multiplier of 2 gives a push 0.5 long, in the direction of the bone's movement.
        const D3DXVECTOR3 push = sweepDirection * (pushFactor * 25.0f * 0.01f);
        mover->AddPush(NxVec3(push.x, push.y, push.z));
      }
    } else {
      if (target == owner || target->hostilityGroup == owner->hostilityGroup) {
        delete event;
        continue;
      }
      // With damage 15 and a box multiplier of 2 the event carries 30 damage and 50 stamina
      // damage.
      event->desc.damage = damage * hit.multiplier;
      event->desc.staminaDamage = kStaminaDamage * hit.multiplier;
      event->desc.bone = hit.bone;
      std::copy(&hit.point.x, &hit.point.x + 3, event->desc.hitPosition);
      std::copy(&sweepDirection.x, &sweepDirection.x + 3, event->desc.pushDirection);
      event->desc.pushStrength = kBodyPush;
      const D3DXVECTOR3& from = owner->GetPosition();
      std::copy(&from.x, &from.x + 3, event->desc.sourcePosition);
    }
    GetEventQueue()->Post(event);
    hitPairs.emplace_back(activeMarker, hit.entity);
  }
}

void CMarkerBrain::Update() {
  if (!owner) return;
  if (cv::tracedebug)
    for (const MarkerSegment& s : debugSegments) DrawVector2Point(s.start, s.end, 0xFFFFFFFF);
  const PersonRecord* person = owner->GetPersRecord();
  const auto* rpg = owner->Ability<CRpgAb>(kRpgSlot);
  const bool ragdoll = person && person->RagdollActive != 0;
  if (!ragdoll && (!rpg || !rpg->IsDead())) {
    auto* animation = owner->Ability<CAnimationAb>(kAnimationSlot);
    if (!animation) return;
    const AnimationMarker* marker = animation->ActiveMarker("damage");
    if (marker) {
      markerText = marker->bone;
      // Markers that follow each other without a gap never reach EndWindow, so the change itself
      // frees the targets to be struck again.
      if (activeMarker != marker) hitPairs.clear();
      activeMarker = marker;
      boneIndex = person ? FindBoneIndex(markerText.c_str(), person->modelIndex) : -1;
      const PersonModelInstance* instance = person ? person->ModelInstance : nullptr;
      if (boneIndex >= 0 && instance) {
        D3DXMATRIX current;
        instance->GetBoneMatrix(markerText.c_str(), current);
        const bool built = BuildSweep(current, hasPrevious ? &previousMatrix : nullptr, marker->toolStart,
                                      marker->toolEnd);
        // Stored after BuildSweep, which reads the old pose through the pointer.
        previousMatrix = current;
        hasPrevious = true;
        if (built) {
          const std::vector<MarkerHit> found = CastSweep();
          if (!found.empty()) ApplyHits(found, marker->pushMultiplier);
        }
        // Leaving here keeps the window open; a marker whose bone or model instance is absent
        // falls through and closes it.
        return;
      }
    }
  }
  activeMarker = nullptr;
  EndWindow();
}

void RegisterMarkerBrain() {
  GetBrainFactory().Register("Marker", [](const XmlNode*) -> CBrain* { return new CMarkerBrain(); });
}

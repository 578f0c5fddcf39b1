/*
 * Turns an entity in place until its facing meets a heading, letting the root motion of a rotate
 * animation do the turning. Update works the heading out again from the point or target, starts
 * the animation once, then applies its root motion and compares the facing before and after. The
 * target is held as a pointer and also as an ID with a player flag; only the ID and flag are
 * saved, so Reattach has to find the pointer again after a load.
 */
#include "entity/behaviours/LookAtBehavior.h"

#include <cmath>

#include "entity/abilities/AnimationAb.h"
#include "entity/Entity.h"
#include "entity/EntitySaveArchive.h"
#include "entity/helpers/AnimationHelper.h"
#include "entity/control/EntityList.h"

namespace {
constexpr float kHalfPi = 1.5707964f;
constexpr float kPassedEpsilon = 2.384185791015625e-07f;
constexpr float kRadToDeg = 57.2957763671875f;
}  // namespace

// Headings come from atan2(dx, dz), so a point straight along +x has heading pi/2. An entity with
// yaw 0 gets the same value here, which lets the two be compared directly.
float FacingOf(const CEntity* entity) { return entity ? entity->GetYaw() + kHalfPi : 0.0f; }

CEntity* FindReferencedEntity(CEntity* owner, int32_t id, bool isPlayer) {
  if (id == -1) return nullptr;
  const EntityList* list = owner ? owner->GetList() : nullptr;
  if (!list) return nullptr;
  return isPlayer ? list->GetPlayer() : list->GetByID(id);
}

CLookAtBehavior::CLookAtBehavior(const D3DXVECTOR3& point) : lookPoint(point), mode(POINT) {
  typeId = 3;
  className = "CLookAtBehavior";
}

CLookAtBehavior::CLookAtBehavior(CEntity* entity) : target(entity), mode(ENTITY) {
  typeId = 3;
  className = "CLookAtBehavior";
  RefreshTarget();
}

CLookAtBehavior::CLookAtBehavior(float h) : heading(h), mode(HEADING) {
  typeId = 3;
  className = "CLookAtBehavior";
}

void CLookAtBehavior::RefreshTarget() {
  if (!target) return;
  targetID = target->GetID();
  targetIsPlayer = target->IsPlayer() ? 1 : 0;
}

void CLookAtBehavior::Reattach(CEntity* entity) {
  owner = entity;
  // With no saved ID the target pointer is left as it is.
  if (targetID != -1) target = FindReferencedEntity(entity, targetID, targetIsPlayer != 0);
}

void CLookAtBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Index(targetID);
  ar.Bool(targetIsPlayer);
  ar.Vec(lookPoint);
  ar.Float(heading);
  ar.Int(mode);
  // The archive takes a signed integer, so the flag goes through a local copy; writing it back
  // changes nothing when saving.
  int32_t started = int32_t(turnStarted);
  ar.Int(started);
  turnStarted = uint32_t(started);
  if (ar.Loading() && (mode < POINT || mode > HEADING)) ar.Refuse("a look-at mode out of range");
}

bool CLookAtBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  // Keeps the ID and player flag in step with the pointer, so that a save made at any later moment
  // names the right entity.
  RefreshTarget();
  const D3DXVECTOR3& p = owner->GetPosition();
  if (mode == ENTITY && target) lookPoint = target->GetPosition();
  // Without a target entity the previous heading stays.
  if (mode == POINT || (mode == ENTITY && target)) heading = std::atan2(lookPoint.x - p.x, lookPoint.z - p.z);
  CAnimationAb* animation = owner->Ability<CAnimationAb>(kAnimationSlot);
  // Runs once per turn. The sign of the difference picks the side to rotate to, and turnStarted
  // keeps later updates from restarting the animation.
  if (!turnStarted && animation) {
    float difference = 0.0f;
    AngleDifference(FacingOf(owner), heading, &difference);
    const CAnimationHelper* helper = GetAnimationHelper();
    const AnimationMappingEntry* rotation = helper ? helper->GetRotateAnimation(owner, difference > 0.0f) : nullptr;
    // Without a rotate animation the entity cannot turn: waiting for the
    // animation already playing (often a looping idle) would never end.
    if (!rotation) return true;
    animation->PlayAnimation(rotation);
    turnStarted = 1;
  }
  if (turnStarted) {
    if (!animation) return true;
    const float before = AngleDifference(FacingOf(owner), heading, nullptr);
    animation->ApplyRootMotion();
    float after = 0.0f;
    const float direction = AngleDifference(FacingOf(owner), heading, &after);
    // The two returned values cancel out when the heading has moved to the other side of the
    // facing, which means the turn went past it. The limit of pi/2 on what is left excludes the
    // same change of sign when the heading lies behind the entity.
    if (std::fabs(before + direction) <= kPassedEpsilon && std::fabs(after) < kHalfPi) return true;
    if (animation->IsAnimationFinished()) return true;
  }
  if (!animation) return true;
  float difference = 0.0f;
  AngleDifference(FacingOf(owner), heading, &difference);
  // The difference is in radians: 0.08 is about 4.6 degrees and ends the turn, 0.1 is about 5.7
  // and keeps it going.
  return std::fabs(difference) * kRadToDeg < 5.0f;
}

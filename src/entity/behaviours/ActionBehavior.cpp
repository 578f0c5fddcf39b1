/*
 * Runs an interaction as a small state machine: NOTHING picks the way to the target, MOVE walks,
 * ACT turns the owner and starts both animations, ANIMATION waits for the owner's to end. The walk
 * and the animation are child behaviours that this one owns and updates itself. Absorb and
 * HandleEvent can change target, action and style while it runs, and then redirect or restart it
 * according to the state. The target's ID and player flag mirror the pointer, so that the target
 * can be found again after a load.
 */
#include "entity/behaviours/ActionBehavior.h"

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/AnimationBehavior.h"
#include "entity/behaviours/LookAtBehavior.h"
#include "entity/behaviours/MoveBehavior.h"
#include "entity/brains/EventQueue.h"
#include "entity/Entity.h"
#include "entity/EntitySaveArchive.h"
#include "entity/helpers/AnimationHelper.h"
#include "persons/animation/AnimationMapping.h"

namespace {
// Must match the place of "ActionAddAngle" in the parameter table of CRpgAb.
constexpr int kRpgActionAddAngle = 7;
constexpr float kNoActionReach = 10.0f;
constexpr int32_t kHeroID = 0;

// Gives null for a null entity or one without the animation ability, so callers test only the
// result.
const AnimationMappingEntry* CurrentEntryOf(const CEntity* e) {
  const CAnimationAb* animation = e ? e->Ability<CAnimationAb>(kAnimationSlot) : nullptr;
  return animation ? animation->CurrentEntry() : nullptr;
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = a - b;
  return D3DXVec3Length(&d);
}
}  // namespace

CActionBehavior::CActionBehavior() {
  typeId = 31;
  className = "CActionBehavior";
}

CActionBehavior::CActionBehavior(CEntity* entity, const std::string& action, const std::string& moveStyle)
    : CActionBehavior() {
  // The ID and player flag follow the target from the first update on.
  target = entity;
  actionName = action;
  style = moveStyle;
}

CActionBehavior::~CActionBehavior() {
  delete move;
  delete animation;
}

// A null target clears the pointer alone; the next Update resets the ID and flag and ends the
// behaviour.
void CActionBehavior::SetTarget(CEntity* entity) {
  target = entity;
  if (!entity) return;
  targetID = entity->GetID();
  targetIsPlayer = entity->IsPlayer() ? 1 : 0;
}

// Leaves the state at ACT when no walk is needed and at MOVE otherwise. Both owner and target must
// be set.
void CActionBehavior::Approach() {
  if (teleport) {
    SetEntityPosition(owner, target->GetPosition());
    state = ACT;
    return;
  }
  // Only no_action skips the walk for nearness: at distance 9.9 it goes straight to ACT, at 10 it
  // walks.
  if (actionName == kNoAction && Distance(owner->GetPosition(), target->GetPosition()) < kNoActionReach) {
    state = ACT;
    return;
  }
  // A walk may be left from an earlier approach, because Absorb and HandleEvent can lead here
  // again.
  delete move;
  move = new CMoveBehavior(target->GetPosition(), style);
  move->Attach(owner);
  move->Start();
  state = MOVE;
}

void CActionBehavior::RedirectWalk() {
  if (!move || !target) {
    // Nothing to walk to: start over (and end without a target).
    state = NOTHING;
    return;
  }
  auto* walk = new CMoveBehavior(target->GetPosition(), style);
  walk->Attach(owner);
  walk->Start();
  // The new walk is given away here and not deleted; move remains the object that Update drives.
  move->Absorb(walk);
}

void CActionBehavior::FaceTarget() {
  if (actionName == kNoAction) return;
  // A target without a character sheet adds no angle.
  const CRpgAb* rpg = target->Ability<CRpgAb>(kRpgSlot);
  const float add = rpg ? rpg->Param(kRpgActionAddAngle).floatValue : 0.0f;
  // A target yaw of 90 with an added angle of 45 turns the owner to 135.
  owner->SetYaw(target->GetYaw() + add);
}

// False means nothing was started, and Update then ends the behaviour. The state changes only
// after both checks have passed.
bool CActionBehavior::StartAction() {
  const CAnimationHelper* helper = GetAnimationHelper();
  const AnimationMappingEntry* entry = helper ? helper->GetActionAnimationName(target, owner, actionName) : nullptr;
  if (!entry) return false;
  // A target whose current animation is marked notStartAction refuses the action; there is no
  // waiting for it to finish.
  const AnimationMappingEntry* busy = CurrentEntryOf(target);
  if (busy && busy->notStartAction) return false;
  delete animation;
  animation = new CAnimationBehavior(entry->name, false);
  animation->Attach(owner);
  animation->Start();
  // The target plays the entry of the same name from its own set, at once.
  if (CBehaviorAb* behaviors = target->Ability<CBehaviorAb>(kBehaviorSlot))
    behaviors->SetBehaviorInstant(new CAnimationBehavior(entry->name, false));
  state = ANIMATION;
  return true;
}

// Returns true when the behaviour is over.
bool CActionBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  if (!target) {
    // Nothing to act on (the factory's behaviour, a target gone after a
    // load): the behaviour ends at once.
    targetID = -1;
    targetIsPlayer = 0;
    return true;
  }
  SetTarget(target);
  // Approach sets the state that the switch then handles in this same call.
  if (state == NOTHING) Approach();
  switch (state) {
    case MOVE:
      if (move && !move->Update()) return false;
      // Facing and animation wait for the next Update after the walk ends.
      state = ACT;
      return false;
    case ACT:
      FaceTarget();
      return !StartAction();
    case ANIMATION:
      return !animation || animation->Update();
    default:
      return true;
  }
}

// Takes over the newer request, unless the hero's current animation ignores actions. The newer
// object is deleted in every case, including when it is of another type.
void CActionBehavior::Absorb(CBehavior* newer) {
  auto* request = dynamic_cast<CActionBehavior*>(newer);
  const bool ignored = owner && owner->GetID() == kHeroID && CurrentEntryOf(owner) &&
                       CurrentEntryOf(owner)->ignoreAction;
  if (request && !ignored) {
    SetTarget(request->target);
    actionName = request->actionName;
    style = request->style;
    teleport = request->teleport;
    if (state == MOVE)
      RedirectWalk();
    else
      state = NOTHING;
  }
  delete newer;
}

bool CActionBehavior::HandleEvent(CEvent& event) {
  if (event.type != kEventQuestion) return false;
  auto* record = static_cast<CQuestionEvent::Record*>(event.GetData());
  if (record->question == kQuestionBusy) return state == MOVE && move ? move->HandleEvent(event) : false;
  if (record->question != kQuestionChangeAction || !record->argument) return false;
  const auto* change = static_cast<const ActionChangeRecord*>(record->argument);
  // Old target and old action must both match, so a change meant for another interaction has no
  // effect.
  if (change->oldTarget != target || change->oldAction != actionName) return false;
  SetTarget(change->newTarget);
  actionName = change->newAction;
  style = change->newParam;
  // A walk is redirected, and in ACT the way is chosen afresh because the new target may stand
  // elsewhere. An animation already playing goes on.
  if (state == MOVE)
    RedirectWalk();
  else if (state == ACT && target)
    Approach();
  return false;
}

// Finds the target from its saved ID, then passes the new owner to the children, which hold their
// own.
void CActionBehavior::Reattach(CEntity* entity) {
  owner = entity;
  if (targetID != -1) target = FindReferencedEntity(entity, targetID, targetIsPlayer != 0);
  if (move) move->Reattach(entity);
  if (animation) animation->Reattach(entity);
}

void CActionBehavior::DebugDisplay() { DrawLabelText("Action"); }

void CActionBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Int(state);
  if (ar.Loading() && (state < NOTHING || state > ANIMATION)) ar.Refuse("an action state out of range");
  // The constructor leaves the ID at -1 until the first Update, so a save before that would
  // otherwise lose the target.
  if (!ar.Loading() && target) SetTarget(target);
  ar.Index(targetID);
  ar.Bool(targetIsPlayer);
  ar.Text(actionName);
  ar.Text(style);
  ar.Bool(teleport);
  ar.OptionalBehavior(move);
  ar.OptionalBehavior(animation);
}

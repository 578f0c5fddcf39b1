/*
 * Carries out an interaction with a target as a small state machine: NOTHING leads through
 * Approach to MOVE or straight to ACT, and ACT starts the animation whose end finishes the
 * behaviour. Update tests the states in sequence, so an approach that needs no walk acts in the
 * same step, while a finished walk acts in the next. The behaviour owns its walk and its
 * animation. The target's id and player flag mirror the pointer, so that Reattach can find the
 * target again.
 */
#include "Entity/Behavior/ActionBehavior.h"

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Behavior/AnimationBehavior.h"
#include "Entity/Behavior/LookAtBehavior.h"
#include "Entity/Behavior/MoveBehavior.h"
#include "Entity/Behavior/WanderBehavior.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/EntityScriptApi.h"
#include "Entity/Misc/AnimationHelper/AnimationHelper.h"
#include "persons/AnimationMapping.h"

namespace {
constexpr int32_t kQuestionChangeAction = 7;
constexpr float kNoWalkDistance = 10.0f;
const char* const kNoAction = "no_action";
}  // namespace

CActionBehavior::CActionBehavior(CEntity* entity, const std::string& action, const std::string& movement)
    : style(movement), actionName(action) {
  typeId = 31;
  className = "CActionBehavior";
  SetTarget(entity);
}

CActionBehavior::~CActionBehavior() {
  delete move;
  delete animation;
}

void CActionBehavior::SetTarget(CEntity* entity) {
  target = entity;
  targetID = entity ? entity->GetID() : -1;
  targetIsPlayer = entity && entity->IsPlayer() ? 1 : 0;
}

void CActionBehavior::Approach() {
  // Owner and target must both be set here. Teleporting skips the walk entirely.
  if (teleport) {
    SetEntityPosition(owner, target->GetPosition());
    state = ACT;
    return;
  }
  const D3DXVECTOR3 apart = owner->GetPosition() - target->GetPosition();
  // Only "no_action" may skip the walk when closer than 10 units; at distance 4 a real action
  // still walks, to end up at the target's position.
  if (D3DXVec3Length(&apart) < kNoWalkDistance && actionName == kNoAction) {
    state = ACT;
    return;
  }
  delete move;
  move = new CMoveBehavior(target->GetPosition(), style);
  move->Attach(owner);
  move->Start();
  state = MOVE;
}

void CActionBehavior::Redirect() {
  if (!move || !target) return;
  auto* walk = new CMoveBehavior(target->GetPosition(), style);
  walk->Attach(owner);
  walk->Start();
  // The running walk takes the new one over, so it is not stored or freed here.
  move->Absorb(walk);
}

void CActionBehavior::FaceTarget() {
  // Without an action the owner keeps the heading it arrived with.
  if (actionName == kNoAction) return;
  // A target without a character sheet adds nothing to its facing.
  owner->SetYaw(target->GetYaw() + RpgParamByKey(target, "Rpg::ActionAddAngle", 0.0f));
}

bool CActionBehavior::StartAction() {
  const CAnimationHelper* helper = GetAnimationHelper();
  const AnimationMappingEntry* entry = helper ? helper->GetActionAnimationName(target, owner, actionName) : nullptr;
  // False ends the whole behaviour, because Update returns the negated result. That happens when
  // no entry fits the pair or the target is playing an entry that forbids starting an action.
  if (!entry) return false;
  const CAnimationAb* targetAnimation = target->Ability<CAnimationAb>(kAnimationSlot);
  const AnimationMappingEntry* busy = targetAnimation ? targetAnimation->CurrentEntry() : nullptr;
  if (busy && busy->notStartAction) return false;
  delete animation;
  animation = new CAnimationBehavior(entry->name, false);
  animation->Attach(owner);
  animation->Start();
  // The target is given the same entry name to play from its own mapping; a target without a
  // behaviour ability leaves the owner animating alone.
  if (CBehaviorAb* behaviors = target->Ability<CBehaviorAb>(kBehaviorSlot))
    behaviors->SetBehaviorInstant(new CAnimationBehavior(entry->name, false));
  state = ANIMATION;
  return true;
}

bool CActionBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  // Setting the same target again refreshes the id and player flag that get saved.
  SetTarget(target);
  // Nothing to walk to or act on: an action made without a target, or one
  // whose target was not found again after a load.
  if (!target) return true;
  if (state == NOTHING) Approach();
  if (state == MOVE) {
    if (!move || move->Update()) state = ACT;
    return false;
  }
  if (state == ACT) {
    FaceTarget();
    return !StartAction();
  }
  if (state == ANIMATION) return !animation || animation->Update();
  return false;
}

void CActionBehavior::Absorb(CBehavior* newer) {
  auto* request = dynamic_cast<CActionBehavior*>(newer);
  const AnimationMappingEntry* current = nullptr;
  // Only the entity with id 0 can be protected from a new action by its current animation; others
  // take the request at once.
  if (owner && owner->GetID() == 0)
    if (const CAnimationAb* a = owner->Ability<CAnimationAb>(kAnimationSlot)) current = a->CurrentEntry();
  // A running walk is redirected; in another state the action starts over from NOTHING at the next
  // update. Ownership of the newer behaviour passes here, so it is freed even when it is refused
  // or of another type.
  if (request && !(current && current->ignoreAction)) {
    SetTarget(request->target);
    actionName = request->actionName;
    style = request->style;
    teleport = request->teleport;
    if (state == MOVE)
      Redirect();
    else
      state = NOTHING;
  }
  delete newer;
}

bool CActionBehavior::HandleEvent(CEvent& event) {
  if (event.type != kEventQuestion) return false;
  CQuestionEvent::Record& question = static_cast<CQuestionEvent&>(event).record;
  if (question.question == kQuestionBusy) return state == MOVE && move && move->HandleEvent(event);
  if (question.question != kQuestionChangeAction || !question.argument) return false;
  const auto* change = static_cast<const ActionChangeRecord*>(question.argument);
  // The change applies only if the asker's idea of the current target and action still matches, so
  // a late request cannot divert a different action.
  if (change->oldTarget != target || change->oldAction != actionName) return false;
  SetTarget(change->newTarget);
  actionName = change->newAction;
  style = change->newParam;
  if (state == MOVE)
    Redirect();
  else if (state == ACT && target && owner)
    Approach();
  // False is returned even when the change was applied.
  return false;
}

void CActionBehavior::Reattach(CEntity* entity) {
  owner = entity;
  // The pointer is looked up from the saved id and flag; if nothing is found, the next Update ends
  // the behaviour.
  target = FindReferencedEntity(entity, targetID, targetIsPlayer != 0);
  if (move) move->Reattach(entity);
  if (animation) animation->Reattach(entity);
}

void CActionBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Int(state);
  // Update only knows the states NOTHING to ANIMATION, so other values are refused on loading.
  if (ar.Loading() && (state < NOTHING || state > ANIMATION)) ar.Refuse("an action state out of range");
  ar.Index(targetID);
  ar.Bool(targetIsPlayer);
  ar.Text(actionName);
  ar.Text(style);
  ar.Bool(teleport);
  ar.OptionalBehavior(move);
  ar.OptionalBehavior(animation);
}

CEntity* ActionTargetOf(const CBehavior* behavior) {
  // A null behaviour or another type number gives null before any cast is tried.
  const auto* action = behavior && behavior->typeId == 31 ? dynamic_cast<const CActionBehavior*>(behavior) : nullptr;
  return action ? action->target : nullptr;
}

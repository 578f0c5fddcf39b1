/*
 * Moves an entity along a planned path or straight at a target entity, as a state machine driven
 * by Update. An update makes sure a path exists, chooses between walking it and following the
 * target by sight, runs the step of the current state and compares the distance left with the
 * tolerance. The path is used up from its last point, which nextPoint mirrors. On reaching a point
 * with another one after it, the walker asks the active entities about a door; an answer leads to
 * a passage animation or a wait, and after a passage the path is planned anew.
 */
#include "entity/behaviours/MoveBehavior.h"

#include <cmath>

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/MoverAb.h"
#include "entity/behaviours/BehaviorCatalogue.h"
#include "entity/behaviours/LookAtBehavior.h"
#include "entity/behaviours/StayBehavior.h"
#include "entity/brains/EventQueue.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/EntitySaveArchive.h"
#include "entity/helpers/AnimationHelper.h"
#include "entity/helpers/WebAnalizer.h"
#include "entity/control/EntityList.h"
#include "physics/DebugDraw.h"
#include "physics/Raycasts.h"
#include "core/ConsoleVars.h"
#include "base/math/MathUtilRandom.h"
#include "persons/animation/AnimationMapping.h"
#include "persons/animation/BasicBlender.h"
#include "persons/animation/SkeletonAnimator.h"
#include "world/SceneRecords.h"

namespace {
constexpr float kStuckSeconds = 5.0f;
constexpr float kStuckDistance = 100.0f;
constexpr float kWalkTurnRate = 200.0f;    // degrees a second
constexpr float kFollowTurnRate = 100.0f;  // degrees a second
constexpr float kFollowTolerance = 100.0f;
constexpr float kSpecialStartReach = 25.0f;
constexpr float kClearLineHeightDifference = 25.0f;
constexpr uint32_t kClearLineGroups = 0x1000801Fu;
constexpr float kDegToRad = 0.017453292f;
constexpr int kForward = 0;

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = a - b;
  return D3DXVec3Length(&d);
}

CAnimationAb* AnimationOf(CEntity* e) { return e ? e->Ability<CAnimationAb>(kAnimationSlot) : nullptr; }

SkeletonAnimator* CurrentTrack(CEntity* e) {
  CAnimationAb* animation = AnimationOf(e);
  BasicBlender* blender = animation ? animation->Blender() : nullptr;
  return blender ? blender->Current() : nullptr;
}

}  // namespace

void SetEntityPosition(CEntity* entity, const D3DXVECTOR3& point) {
  if (!entity) return;
  entity->SetPosition(point);
  // The mover holds a position of its own, so both are set together to keep them from drifting
  // apart.
  if (CMoverAb* mover = GetMover(entity)) mover->SetPosition(point);
}

void CMoveBehavior::InitTimers() {
  typeId = 2;
  className = "CMoveBehavior";
  // Runs with duration 0 and no auto-check: it never expires before the
  // first walk re-arms it.
  stuckTimer.running = true;
  stuckTimer.autoCheck = false;
  stuckTimer.duration = 0.0f;
  secondTimer.Start(float(4 + EngineRand() % 4));
  secondTimer.autoRestart = true;
  secondTimer.autoCheck = true;
  thirdTimer.duration = 1.5f;
  thirdTimer.startTime = GetStepTime()->now;
  thirdTimer.autoCheck = true;
  thirdTimer.running = false;
}

CMoveBehavior::CMoveBehavior() { InitTimers(); }

CMoveBehavior::CMoveBehavior(const D3DXVECTOR3& point, const std::string& moveStyle)
    : targetPoint(point), style(moveStyle) {
  InitTimers();
}

CMoveBehavior::CMoveBehavior(const CPathTraking& planned) : targetPoint(planned.goal) {
  InitTimers();
  // The path is copied because the destructor deletes it; the caller keeps its own.
  path = new CPathTraking(planned);
}

// The path and the three nested behaviours belong to this object. The target and the answering
// door are only referred to and must not be deleted here.
CMoveBehavior::~CMoveBehavior() {
  delete path;
  delete rotate;
  delete passage;
  delete wait;
}

void CMoveBehavior::RefreshTarget() {
  if (!target) return;
  targetID = target->GetID();
  targetIsPlayer = target->IsPlayer() ? 1 : 0;
}

void CMoveBehavior::SetTargetEntity(CEntity* entity) {
  target = entity;
  if (entity) {
    RefreshTarget();
    return;
  }
  targetID = -1;
  targetIsPlayer = 0;
  // Following needs a target, so the state falls back to NOTHING and the next update chooses a
  // fresh start.
  if (state == FOLLOW) state = NOTHING;
}

bool CMoveBehavior::Plan() {
  delete path;
  path = new CPathTraking;
  path->owner = owner;
  path->SetStartFromOwner(owner);
  path->goal = targetPoint;
  path->PlanSafeMove();
  // A path whose gap is larger than the tolerance counts as no path at all. It is deleted and
  // cleared, so after a call a non-null path means the plan was accepted.
  if (path->gap > tolerance) {
    delete path;
    path = nullptr;
    return false;
  }
  return true;
}

bool CMoveBehavior::HasClearLine(const CEntity* entity) const {
  if (!owner || !entity) return false;
  const D3DXVECTOR3& a = owner->GetPosition();
  const D3DXVECTOR3& b = entity->GetPosition();
  // The height test comes first and spares the three segment checks when the two stand on
  // different levels.
  if (std::fabs(a.y - b.y) > kClearLineHeightDifference) return false;
  for (const float h : {40.0f, 90.0f, 150.0f}) {
    const D3DXVECTOR3 up(0, h, 0);
    if (SegmentBlocked(a + up, b + up, 3, kClearLineGroups)) return false;
  }
  return true;
}

// Starts a new stuck measurement from the present position. The owner must be set, as it is used
// without a check.
void CMoveBehavior::RearmStuckTimer() {
  stuckReference = owner->GetPosition();
  stuckTimer.expired = false;
  stuckTimer.running = true;
  stuckTimer.autoRestart = true;
  stuckTimer.autoCheck = true;
  stuckTimer.duration = kStuckSeconds;
  stuckTimer.startTime = GetStepTime()->now;
}

void CMoveBehavior::PlayRegularMove() {
  CAnimationAb* animation = AnimationOf(owner);
  if (!animation) return;
  const CAnimationHelper* helper = GetAnimationHelper();
  animation->PlayAnimation(helper ? helper->GetMoveAnimation(owner, moveVariant, kForward, false, style) : nullptr);
}

void CMoveBehavior::StartMove() {
  RearmStuckTimer();
  reservedByte2 = 0;
  // Has to be cleared before the call below: with the flag still set, UpdateMoveAnimation would
  // try to finish an old special start instead of choosing a new one.
  specialStart = 0;
  if (!UpdateMoveAnimation(true)) PlayRegularMove();
  state = MOVE;
}

void CMoveBehavior::StartFollow() {
  RearmStuckTimer();
  // Without an animation ability the state stays as it was, so FOLLOW is not entered.
  if (!AnimationOf(owner)) return;
  PlayRegularMove();
  state = FOLLOW;
}

// Handles both ends of a special start. With start true it looks for a special animation towards
// nextPoint and plays it; while one is playing, a call waits for its end and then changes to the
// regular move. True means that the animation was changed, false that nothing was done, which
// StartMove takes as the cue to play the regular move itself.
bool CMoveBehavior::UpdateMoveAnimation(bool start) {
  CAnimationAb* animation = AnimationOf(owner);
  if (!animation) return false;
  if (specialStart) {
    if (!animation->IsAnimationFinished()) return false;
    specialStart = 0;
    PlayRegularMove();
    // An entry without blending shows at once.
    if (animation->CurrentEntry() && !animation->CurrentEntry()->blendEnable) animation->CancelBlend();
    return true;
  }
  if (!start) return false;
  const CAnimationHelper* helper = GetAnimationHelper();
  float angle = 0.0f;
  const AnimationMappingEntry* entry =
      helper ? helper->GetSpecialMoveAnimation(owner, moveVariant, nextPoint, angle, style) : nullptr;
  if (!entry) return false;
  // The helper gives the angle in degrees while yaw is in radians: 90 becomes about 1.57.
  owner->SetYaw(owner->GetYaw() + angle * kDegToRad);
  animation->PlayAnimation(entry);
  // StepMove pauses the regular clip and advances it by hand, but a special start has to run by
  // itself.
  if (SkeletonAnimator* track = CurrentTrack(owner)) track->paused = false;
  // The pose blended from is re-expressed for the new facing.
  if (BasicBlender* blender = animation->Blender())
    if (SkeletonAnimator* from = blender->BlendFromTrack()) from->ToLocalSpace(owner->GetPosition(), owner->GetYaw());
  specialStart = 1;
  return true;
}

bool CMoveBehavior::StuckTest() {
  if (!stuckTimer.running) return false;
  if (stuckTimer.autoCheck) stuckTimer.Update();
  if (!stuckTimer.expired) return false;
  // Distance is measured in a straight line from the reference, so walking in a small circle also
  // counts as stuck. When the timer expires, an owner 60 units away is stuck, while one 140 units
  // away goes on and its position becomes the new reference.
  if (Distance(owner->GetPosition(), stuckReference) < kStuckDistance) return true;
  stuckReference = owner->GetPosition();
  return false;
}

void CMoveBehavior::AddRootDisplacement(const D3DXVECTOR3& d) {
  if (CAnimationAb* animation = AnimationOf(owner)) animation->AddPendingRootDisplacement(d);
}

bool CMoveBehavior::AskDoors() {
  const EntityList* list = owner->GetList();
  if (!list) return false;
  CQuestionEvent question;
  question.sender = owner->GetID();
  question.record.question = kQuestionDoorPass;
  // The record points at the door member, so whatever the answering entity writes lands there
  // directly. The caller must have filled in the two nodes beforehand.
  question.record.argument = &door;
  for (unsigned i = 0; i < list->GetActiveCount(); ++i) {
    CEntity* e = list->GetActive(i);
    if (!e) continue;
    e->SendEvent(question);
    if (question.record.answered) return true;
  }
  return false;
}

bool CMoveBehavior::StepMove() {
  CAnimationAb* animation = AnimationOf(owner);
  SkeletonAnimator* track = CurrentTrack(owner);
  if (!animation || !track) return true;
  if (StuckTest()) return true;
  const D3DXVECTOR3& p = owner->GetPosition();
  if (cv::aidebug) {
    const D3DXVECTOR3 up(0, 20, 0);
    DebugDrawSegment(p + up, nextPoint + up, 0xff00ff00u);
    path->DebugDraw();
  }
  if (specialStart) {
    // The special start's own root motion carries the entity.
    if (std::hypot(nextPoint.x - p.x, nextPoint.z - p.z) < kSpecialStartReach) {
      path->PopLastPoint();
      if (!path->GetLastPoint(nextPoint)) return true;
    }
    animation->TurnTowardsPoint(nextPoint, kWalkTurnRate);
    animation->ApplyRootMotion();
    UpdateMoveAnimation(false);
    return false;
  }
  // The step covers what the move animation covers in a step at its speed.
  const float d = track->GetClipSpeed() * GetStepTime()->step;
  const D3DXVECTOR3 v = nextPoint - p;
  D3DXVECTOR3 l;
  if (std::hypot(v.x, v.z) > d) {
    const float length = D3DXVec3Length(&v);
    l = length > 0.0f ? v * (d / length) : D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 point;
    int32_t node = -1;
    path->GetLastPoint(point, &node);
    if (node >= 0 && size_t(node) < Waypoints.nodes.size() && Waypoints.nodes[size_t(node)].kind == 1) {
      // A node of kind 1 takes the walker at once; it walks on from there.
      path->PopLastPoint();
      SetEntityPosition(owner, point);
      if (!path->GetLastPoint(nextPoint)) return true;
      // The entity has already been placed on the node, so no displacement may be added on top.
      l = D3DXVECTOR3(0, 0, 0);
    }
  } else {
    // The point is reached in this step: the displacement is what is left.
    l = v;
    int32_t reached = -1, following = -1;
    D3DXVECTOR3 point;
    path->GetLastPoint(point, &reached);
    // The reached point is removed first, so the next read yields the one after it. If none is
    // left, the walk ends with the remaining displacement still applied.
    path->PopLastPoint();
    if (!path->GetLastPoint(nextPoint, &following)) {
      AddRootDisplacement(l);
      return true;
    }
    // Starts from an empty record so that nothing from an earlier door carries over into this
    // question.
    door = DoorDesc();
    door.fromNode = reached;
    door.toNode = following;
    if (AskDoors()) {
      track->paused = false;
      StartPassage();
      // The rest of the way to the node is still applied, so the passage or wait begins at the
      // node and not just short of it.
      AddRootDisplacement(l);
      return false;
    }
  }
  previousPosition = owner->GetPosition();
  // The paused clip follows the distance, so the feet keep step.
  track->paused = true;
  track->AdvanceInSteps(D3DXVec3Length(&l));
  // The clip being blended out is set to the same frames, which keeps both walk cycles in phase
  // during the blend.
  if (BasicBlender* blender = animation->Blender())
    if (SkeletonAnimator* from = blender->BlendFromTrack()) from->SetFrames(track->currentFrame, track->previousFrame);
  track->ApplyEntityTransform();
  animation->TurnTowardsPoint(nextPoint, kWalkTurnRate);
  AddRootDisplacement(l);
  UpdateMoveAnimation(false);
  return false;
}

bool CMoveBehavior::StepFollow() {
  if (StuckTest()) return true;
  CAnimationAb* animation = AnimationOf(owner);
  if (!animation) return true;
  // The path plays no part while following: the entity turns towards the target's present position
  // and the animation's root motion carries it forward.
  animation->TurnTowardsPoint(target ? target->GetPosition() : targetPoint, kFollowTurnRate);
  animation->ApplyRootMotion();
  return false;
}

void CMoveBehavior::StartWait() {
  delete wait;
  wait = new CStayBehavior();
  wait->Attach(owner);
  wait->Start();
  state = WAIT;
}

void CMoveBehavior::StartPassage() {
  // A locked door turns the passage into a wait; StepWait comes back here once the door is no
  // longer locked.
  if (door.locked) {
    StartWait();
    return;
  }
  // The style is added as a suffix: animation "open" with style "run" gives "open_run", and an
  // empty style leaves the name alone.
  const std::string name = style.empty() ? door.animation : door.animation + "_" + style;
  delete passage;
  passage = NewAnimationBehavior(name, false);
  if (passage) {
    passage->Attach(owner);
    passage->Start();
  }
  float facing = door.facing;
  // Works on a copy, so the value in the door record stays as the door wrote it.
  NormalizeAngle(facing);
  owner->SetYaw(facing);
  // The door gets a behaviour object of its own under the same name, since the walker's one is
  // deleted together with this move.
  if (CBehaviorAb* doorBehaviors = door.answering ? door.answering->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr)
    doorBehaviors->SetBehaviorInstant(NewAnimationBehavior(name, false));
  if (SkeletonAnimator* track = CurrentTrack(owner)) track->paused = false;
  state = TRANSITION;
}

bool CMoveBehavior::StepWait() {
  // The record still holds the previous answer. Without this reset an old lock would remain if the
  // answering entity leaves the flag unwritten.
  door.locked = false;
  if (AskDoors() && !door.locked) {
    StartPassage();
    return false;
  }
  // The idle behaviour does not finish: the walker stands until a door lets
  // it pass.
  return wait ? wait->Update() : false;
}

bool CMoveBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  const CAnimationHelper* helper = GetAnimationHelper();
  // Chosen on the first update, because the choice needs the owner, which the constructors do not
  // have; -1 marks it as not yet chosen.
  if (moveVariant == -1) moveVariant = helper ? helper->ChooseMoveSet(owner, style) : 0;
  RefreshTarget();
  // Planning waits until a path is needed: on the first update, and again after a door passage has
  // dropped the old one.
  if (!path && !Plan()) return true;
  if (!path->GetLastPoint(nextPoint)) return true;
  // Only MOVE and FOLLOW change into each other here. A rotation, a door passage or a wait is left
  // to finish even if the target comes into view. Losing sight of the target while following needs
  // a new plan, because the old path starts from where the owner used to be.
  if (target) {
    const bool clear = HasClearLine(target);
    if (clear && state == MOVE) {
      StartFollow();
    } else if (!clear && state == FOLLOW) {
      targetPoint = target->GetPosition();
      if (!Plan() || !path->GetLastPoint(nextPoint)) return true;
      StartMove();
    }
  }
  // Measured before the step below, so arrival is judged by the position at the start of this
  // update. Following uses the straight distance, walking the length of the path still left.
  remaining = state == FOLLOW && target ? Distance(owner->GetPosition(), target->GetPosition()) : path->GetLength();
  if (state == NOTHING) {
    previousPosition = owner->GetPosition();
    if (target && HasClearLine(target))
      StartFollow();
    else
      StartMove();
  }
  switch (state) {
    case MOVE:
      if (StepMove()) return true;
      break;
    case FOLLOW:
      if (StepFollow()) return true;
      break;
    case ROTATE:
      if (!rotate || rotate->Update()) StartMove();
      break;
    case TRANSITION:
      // A missing passage behaviour counts as finished, so a door whose animation could not be
      // created does not hold the walker.
      if (!passage || passage->Update()) {
        // Planned afresh from where the passage left the entity.
        delete path;
        path = nullptr;
        state = NOTHING;
      }
      break;
    case WAIT:
      if (StepWait()) return true;
      break;
    default:
      break;
  }
  // The comparison is strict: with tolerance 0 a walk is not ended by distance but by its path
  // running out. Following raises the limit to at least 100 units, so the follower stops short of
  // the target instead of running into it.
  float arrival = tolerance;
  if (state == FOLLOW && arrival < kFollowTolerance) arrival = kFollowTolerance;
  return arrival > remaining;
}

// Takes over the destination of a newer move request while the current walk goes on, and owns the
// request: it is deleted on both ways out.
void CMoveBehavior::Absorb(CBehavior* newer) {
  auto* request = dynamic_cast<CMoveBehavior*>(newer);
  if (!request) {
    delete newer;
    return;
  }
  const uint32_t before = state;
  targetPoint = request->targetPoint;
  tolerance = request->tolerance;
  target = request->target;
  targetID = request->targetID;
  targetIsPlayer = request->targetIsPlayer;
  const bool styleChanged = style != request->style;
  style = request->style;
  RefreshTarget();
  // The request deletes its own path when it is destroyed, so a copy is kept and bound to this
  // owner.
  if (request->path) {
    delete path;
    path = new CPathTraking(*request->path);
    path->owner = owner;
  } else if (path && Distance(targetPoint, path->goal) >= path->arrival) {
    // A destination that moved less than the path's arrival value keeps the
    // old path; a failed plan leaves none and the next update finishes.
    if (Plan()) path->GetLastPoint(nextPoint);
  }
  if (owner) previousPosition = owner->GetPosition();
  if (before == MOVE && !specialStart) UpdateMoveAnimation(true);
  // A new style needs other animations, so the next update starts the move again from NOTHING.
  if (styleChanged) state = NOTHING;
  delete newer;
}

// While passing a door the entity reports itself busy. The answer goes into the question's record;
// the return value is false either way.
bool CMoveBehavior::HandleEvent(CEvent& event) {
  if (event.type != kEventQuestion || state != TRANSITION) return false;
  auto* record = static_cast<CQuestionEvent::Record*>(event.GetData());
  if (record->question == kQuestionBusy) record->answered = 1;
  return false;
}

void CMoveBehavior::DebugDisplay() {
  static const char* const kSuffix[] = {" : NOTHING", " : MOVE", "", " : ROTATE", "", ""};
  // The bounds check guards the table, since state is a plain integer; states without a suffix of
  // their own show just "Move".
  DrawLabelText(std::string("Move") + (state < 6 ? kSuffix[state] : ""));
}

// Saving and loading run through the same sequence, so the order of the fields is the save format:
// moving or inserting one makes existing saves unreadable.
void CMoveBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Int(moveVariant);
  ar.Vec(targetPoint);
  ar.Float(tolerance);
  ar.Float(remaining);
  ar.Vec(nextPoint);
  ar.Float(reservedFloat);
  ar.Bool(reservedByte1);
  ar.Bool(reservedByte2);
  ar.Path(path);
  ar.Timer(stuckTimer);
  ar.Vec(stuckReference);
  ar.Enum(state);
  if (ar.Loading() && state > WAIT) ar.Refuse("a move state out of range");
  ar.Index(targetID);
  ar.Bool(targetIsPlayer);
  ar.Timer(secondTimer);
  ar.Timer(thirdTimer);
  ar.Bool(reservedByte3);
  ar.Vec(previousPosition);
  ar.Bool(specialStart);
  ar.Text(style);
  // The door-pass record: the nodes, the answering door by its ID, where
  // and how the walker passes.
  ar.Int(door.fromNode);
  ar.Int(door.toNode);
  // Refreshed only when saving. When loading, the ID just read must survive until Reattach looks
  // the door up.
  if (!ar.Loading()) door.answeringID = door.answering ? door.answering->GetID() : -1;
  ar.Index(door.answeringID);
  ar.Vec(door.standPosition);
  ar.Float(door.facing);
  ar.Bool(door.locked);
  ar.Text(door.animation);
  // The archive needs the concrete type, so rotate is saved through a cast; a behaviour of another
  // type would be written as none. The pointer is copied back only after a load.
  CLookAtBehavior* turn = dynamic_cast<CLookAtBehavior*>(rotate);
  ar.OptionalBehavior(turn);
  if (ar.Loading()) rotate = turn;
  ar.OptionalBehavior(passage);
  ar.OptionalBehavior(wait);
}

// Restores the pointers that a save holds only as IDs, and passes the owner on to the path and the
// nested behaviours. The entity must already be in its list, otherwise the door and the target
// resolve to null.
void CMoveBehavior::Reattach(CEntity* entity) {
  owner = entity;
  const EntityList* list = entity ? entity->GetList() : nullptr;
  door.answering = list && door.answeringID != -1 ? list->GetByID(door.answeringID) : nullptr;
  if (targetID != -1) target = FindReferencedEntity(entity, targetID, targetIsPlayer != 0);
  if (path) path->owner = entity;
  if (rotate) rotate->Reattach(entity);
  if (passage) passage->Reattach(entity);
  if (wait) wait->Reattach(entity);
}

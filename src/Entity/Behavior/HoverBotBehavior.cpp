/*
 * Steps the robot through a small state machine: StartIdle sets a timer and a gaze curve, IdleStep
 * plays them, PlanFlight turns a waypoint path into a spline, and FlyStep follows it until it ends
 * or is given up, which leads back to StartIdle. The spline is flown from its last key to its
 * first, so moveTime counts down while lookTime counts up. Start has to come first, because it
 * records the home that flights are planned around. The path and both curves belong to this
 * object; lookTarget is only borrowed.
 */
#include "Entity/Behavior/HoverBotBehavior.h"

#include <cmath>

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/HelicopterBehavior.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/Misc/AnimationHelper/AnimationHelper.h"
#include "Entity/Misc/WaypointSearch.h"
#include "Entity/Misc/WebAnalizer.h"
#include "LUA/Control/EntityList.h"
#include "PhysX/Raycasts.h"
#include "core/MathUtilRandom.h"
#include "core/StepTime.h"
#include "core/Volumes.h"

namespace {

constexpr float kHalfPi = 1.5707963f;

float DistanceXZ(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = a - b;
  return D3DXVec3Length(&d);
}

void AddKey(SplinePath& curve, const D3DXVECTOR3& p) { curve.AddKey(p.x, p.y, p.z, nullptr, 0, 0, 0.01f, 0.0f, 0.1f, 0.0f); }

// The point (100, 0, 0) of the robot's own frame.
D3DXVECTOR3 AheadPoint(CEntity* owner) {
  const D3DXVECTOR3 ahead(100.0f, 0, 0);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &ahead, &owner->GetWorldMatrix());
  return out;
}

D3DXVECTOR3 TurnedOffset(float angle) {
  D3DXMATRIX r;
  D3DXMatrixRotationY(&r, angle);
  const D3DXVECTOR3 x(100.0f, 0, 0);
  D3DXVECTOR3 out;
  D3DXVec3TransformNormal(&out, &x, &r);
  return out;
}

}  // namespace

CHoverBotBehavior::CHoverBotBehavior() {
  typeId = kHoverBotType;
  className = "CHoverBotBehavior";
  idleTimer.running = true;
  idleTimer.autoCheck = true;
  stuckTimer.running = true;
}

CHoverBotBehavior::~CHoverBotBehavior() {
  delete moveCurve;
  delete lookCurve;
  delete path;
}

// Reattach comes through here too, so home becomes the place where the robot stands at that
// moment. The state returns to kNothing, from which the next Update calls StartIdle.
void CHoverBotBehavior::Start() {
  state = kNothing;
  if (!owner) return;
  if (auto* animation = owner->Ability<CAnimationAb>(kAnimationSlot))
    if (const CAnimationHelper* helper = GetAnimationHelper())
      if (const auto* entry = helper->GetStayAnimation(owner)) animation->PlayAnimation(entry);
  idleTimer.autoCheck = true;
  home = owner->GetPosition();
}

void CHoverBotBehavior::Reattach(CEntity* entity) {
  owner = entity;
  Start();
}

bool CHoverBotBehavior::IsNearPlayer() const {
  const EntityList* list = owner->GetList();
  const CEntity* player = list ? list->GetPlayer() : nullptr;
  return player && Distance(player->GetPosition(), owner->GetPosition()) <= 300.0f;
}

// Overwrites lookTarget as it scans, so the last match in the list's ID order wins, not the
// nearest one. Without the perception ability it returns before touching lookTarget; otherwise a
// scan without a match leaves it null.
bool CHoverBotBehavior::FindLookTarget(D3DXVECTOR3* point) {
  if (!owner->GetAbility(kPerceptionSlot)) return false;
  lookTarget = nullptr;
  const EntityList* list = owner->GetList();
  if (list)
    for (int id : list->ActiveIDs()) {
      CEntity* e = list->GetByID(id);
      if (!e || e == owner || Distance(e->GetPosition(), owner->GetPosition()) > 1000.0f) continue;
      // Robots do not look at each other.
      if (const auto* behaviours = e->Ability<CBehaviorAb>(kBehaviorSlot)) {
        const CBehavior* b = behaviours->GetCurrent() ? behaviours->GetCurrent() : behaviours->GetDefault();
        if (b && b->typeId == kHoverBotType) continue;
      }
      lookTarget = e;
    }
  if (!lookTarget) return false;
  *point = lookTarget->GetPosition();
  return true;
}

void CHoverBotBehavior::StartIdle() {
  D3DXVECTOR3 look;
  if (!FindLookTarget(&look)) look = AheadPoint(owner);
  idleTimer.expired = false;
  // A draw of 0 gives 3 seconds, one of 32767 gives 7.
  idleTimer.duration = 3.0f + 4.0f * (float(EngineRand()) / 32767.0f);
  idleTimer.startTime = GetStepTime()->now;
  float a = 0.0f;
  if (auto* animation = owner->Ability<CAnimationAb>(kAnimationSlot)) animation->GetTurnToPoint(look, &a);
  const float heading = owner->GetYaw() + kHalfPi;
  const D3DXVECTOR3& at = owner->GetPosition();
  delete lookCurve;
  lookCurve = new SplinePath();
  AddKey(*lookCurve, AheadPoint(owner));
  // The gaze overshoots and swings back: for a turn of 0.4 rad this key lies 0.6 past the heading
  // and the last one 0.4. Without an animation ability the turn stays 0.
  AddKey(*lookCurve, at + TurnedOffset(heading + 1.5f * a));
  AddKey(*lookCurve, at + TurnedOffset(heading + a));
  lookCurve->BuildTangents();
  lookTime = 0.0f;
  state = kIdle;
}

bool CHoverBotBehavior::IdleStep() {
  auto* animation = owner->Ability<CAnimationAb>(kAnimationSlot);
  if (!animation) return true;
  if (lookCurve) {
    D3DXVECTOR3 p;
    lookCurve->Evaluate(p, lookTime, nullptr, nullptr, nullptr);
    // The point was evaluated before the curve is deleted, so this step still turns to it. From
    // the next step on the robot follows lookTarget, if it has one.
    if (lookCurve->GetEndTime() < lookTime) {
      delete lookCurve;
      lookCurve = nullptr;
    }
    animation->TurnTowardsPoint(p, 400.0f);
    lookTime += 3.0f * GetStepTime()->step;
  } else if (lookTarget) {
    animation->TurnTowardsPoint(lookTarget->GetPosition(), 60.0f);
  }
  return idleTimer.IsExpired();
}

// Called when an idle spell ends away from the player. Without the RPG ability it returns with the
// state still kIdle; when no path is found it starts another idle spell.
void CHoverBotBehavior::PlanFlight() {
  lookTarget = nullptr;
  if (!owner->Ability<CRpgAb>(kRpgSlot)) return;
  CWebAnalizerFilter_WanderPoint filter;
  filter.target = home;
  // The web is searched from the floor below the robot.
  D3DXVECTOR3 origin = owner->GetPosition();
  NxRaycastHit hit;
  // The hit is scaled by 100 to engine units and lifted by 20: an impact at y 1.5 gives 170. If
  // the ray hits nothing, the search starts from the robot's own position.
  if (RaycastClosest(origin, D3DXVECTOR3(0, -1, 0), 1000.0f, hit, 3, 3))
    origin = D3DXVECTOR3(hit.worldImpact.x * 100.0f, hit.worldImpact.y * 100.0f + 20.0f, hit.worldImpact.z * 100.0f);
  if (!PlanWebPath(owner, filter, origin, 5000.0f, false, path)) {
    StartIdle();
    return;
  }
  path->start = origin;
  BuildMoveCurve();
  moveTime = moveCurve ? moveCurve->GetEndTime() : 0.0f;
  progressReference = owner->GetPosition();
  stuckTimer.Activate();
  stuckTimer.autoRestart = stuckTimer.autoCheck = true;
  // The timer restarts itself, so FlyStep checks the progress every 5 seconds, not just once.
  stuckTimer.Start(5.0f);
  state = kMove;
}

void CHoverBotBehavior::BuildMoveCurve() {
  if (!path) return;
  delete moveCurve;
  moveCurve = new SplinePath();
  // Each key floats 30 to 129 units above its waypoint, with a new draw per point.
  for (const NavPoint& p : path->points)
    AddKey(*moveCurve, p.position + D3DXVECTOR3(0, 30.0f + float(EngineRand() % 100), 0));
  const int last = moveCurve->GetKeyCount() - 1;
  if (last >= 0) {
    const D3DXVECTOR3& at = owner->GetPosition();
    SplineKey& key = moveCurve->GetKey(last);
    // The flight starts at the curve's end time, so the last key is pinned to the robot to avoid a
    // jump. This has to precede BuildTangents, which works from the key positions.
    key.Position = at;
  }
  moveCurve->BuildTangents();
}

bool CHoverBotBehavior::FlyStep() {
  auto* animation = owner->Ability<CAnimationAb>(kAnimationSlot);
  if (!animation || IsNearPlayer()) return true;
  if (stuckTimer.IsExpired()) {
    // Height is left out, so bobbing on the spot does not count as progress.
    if (DistanceXZ(owner->GetPosition(), progressReference) < 100.0f) return true;
    progressReference = owner->GetPosition();
  }
  if (!moveCurve || moveCurve->GetStartTime() > moveTime) return true;
  const float step = GetStepTime()->step;
  D3DXVECTOR3 p;
  moveCurve->Evaluate(p, moveTime, nullptr, nullptr, nullptr);
  const D3DXVECTOR3 d = p - owner->GetPosition();
  const float length = D3DXVec3Length(&d);
  // Curve time moves on only while the robot is within 20 units of the curve point; if it lags
  // behind, the point waits for it.
  if (length < 20.0f) moveTime -= step;
  D3DXVECTOR3 v = d;
  const float limit = 200.0f * step;
  // Caps the speed at 200 units per second: with a step of 0.02 the limit is 4, so an offset of 50
  // is scaled by 0.08.
  if (length > limit && length > 0.0f) v = d * (limit / length);
  animation->AddPendingRootDisplacement(v);
  if (lookTarget) {
    animation->TurnTowardsPoint(lookTarget->GetPosition(), 200.0f);
    if (Distance(lookTarget->GetPosition(), owner->GetPosition()) > 1000.0f) lookTarget = nullptr;
  } else {
    D3DXVECTOR3 unused;
    FindLookTarget(&unused);
    if (moveTime - step > moveCurve->GetStartTime()) {
      D3DXVECTOR3 ahead;
      // A smaller curve time lies ahead, since the curve is flown backwards.
      moveCurve->Evaluate(ahead, moveTime - step, nullptr, nullptr, nullptr);
      animation->TurnTowardsPoint(ahead, 200.0f);
    }
  }
  return false;
}

bool CHoverBotBehavior::Update() {
  // Without its person (removed from the level) the robot is gone.
  if (!owner || !owner->GetPersRecord()) return true;
  if (auto* rpg = owner->Ability<CRpgAb>(kRpgSlot))
    for (CVar& p : rpg->params)
      if (p.name == "Rpg::CC_NoGravity") {
        p.text = "1";
        p.intValue = 1;
        p.floatValue = 1.0f;
        p.boolValue = true;
      }
  // Has no effect until a path exists, since BuildMoveCurve returns at once without one.
  if (!moveCurve) BuildMoveCurve();
  switch (state) {
    case kNothing:
      StartIdle();
      break;
    case kIdle:
      if (IdleStep()) {
        if (IsNearPlayer())
          StartIdle();
        else
          PlanFlight();
      }
      break;
    case kMove:
      if (FlyStep()) StartIdle();
      break;
    default:
      break;
  }
  return false;
}

void CHoverBotBehavior::Serialize(EntityArchive& ar) {
  // Nothing of a flight is kept: a loaded robot starts over where it is.
  CBehavior::Serialize(ar);
}

CBehavior* CreateHoverBotBehavior(const XmlNode*) { return new CHoverBotBehavior(); }

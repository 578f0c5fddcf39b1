/*
 * Flies a helicopter along waypoint-web paths by writing its position directly, and breaks it into
 * debris when it dies. Update refreshes the aim point and then runs one step of the current state:
 * kNothing plans an attack run, the run ends in a hover, and the hover ends in kNothing again.
 * PlanWebPath fills the path that FlyStep then consumes from its end. The death behaviour breaks
 * the entity up in one update and switches it off from the next one on.
 */
#include "Entity/Behavior/HelicopterBehavior.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "Boxes/PhysicParticles.h"
#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/WanderBehavior.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/Misc/AnimationHelper/AnimationHelper.h"
#include "Entity/Misc/WaypointSearch.h"
#include "Entity/Misc/WebAnalizer.h"
#include "PhysX/LevelObjectBreaking.h"
#include "PhysX/Physics.h"
#include "PhysX/PhysicsWorld.h"
#include "core/StepTime.h"
#include "core/XmlCVar.h"
#include "core/XmlTree.h"
#include "persons/ModelTable.h"
#include "persons/PersonTable.h"

namespace {

// The text of an RPG parameter by its key, empty without one.
std::string RpgText(const CEntity* owner, const char* key) {
  const CRpgAb* rpg = owner ? owner->Ability<CRpgAb>(kRpgSlot) : nullptr;
  if (!rpg) return std::string();
  for (const CVar& p : rpg->params)
    if (p.name == key) return p.text;
  return std::string();
}

// The hover passes true for the patrol animation; both kinds of flight pass false and play the
// stay animation.
void PlayHelperAnimation(CEntity* owner, bool patrol) {
  CAnimationAb* animation = owner->Ability<CAnimationAb>(kAnimationSlot);
  const CAnimationHelper* helper = GetAnimationHelper();
  if (!animation || !helper) return;
  const AnimationMappingEntry* entry = patrol ? helper->GetPatrolAnimation(owner) : helper->GetStayAnimation(owner);
  if (entry) animation->PlayAnimation(entry);
}

}  // namespace

CHelicopterBehavior::CHelicopterBehavior() {
  typeId = kHelicopterType;
  className = "CHelicopterBehavior";
  hoverTimer.running = true;
  hoverTimer.autoCheck = false;
  hoverTimer.autoRestart = false;
}

CHelicopterBehavior::~CHelicopterBehavior() { delete path; }

void CHelicopterBehavior::Start() {
  state = kNothing;
  // From now on nothing but this behaviour moves the entity.
  if (owner) {
    owner->DeleteAbility(kMoverSlot);
    owner->DeleteAbility(kMoverPostUpdateSlot);
  }
}

// False only when there is no target, and aimPoint then keeps its last value.
bool CHelicopterBehavior::UpdateAimPoint() {
  auto* perception = owner->Ability<CPerceptionAb>(kPerceptionSlot);
  CEntity* target = perception ? perception->GetTarget() : nullptr;
  if (!target) return false;
  perception->UpdateViewFrustum();
  // A successful test writes the aim point itself; otherwise the aim is 50 units above the
  // target's position.
  if (!perception->CanPerceive(target, &aimPoint)) aimPoint = target->GetPosition() + D3DXVECTOR3(0, 50.0f, 0);
  return true;
}

void CHelicopterBehavior::StartHover() {
  PlayHelperAnimation(owner, true);
  hoverTimer.autoCheck = true;
  // The same timer serves each hover, so the expired mark of the last one is cleared before the
  // new five seconds begin.
  hoverTimer.expired = false;
  hoverTimer.duration = 5.0f;
  hoverTimer.startTime = GetStepTime()->now;
  state = kHover;
}

bool CHelicopterBehavior::HoverStep() {
  if (auto* animation = owner->Ability<CAnimationAb>(kAnimationSlot)) {
    animation->TurnTowardsPoint(aimPoint, 10.0f);
    animation->ApplyRootMotion();
  }
  return hoverTimer.IsExpired();
}

bool PlanWebPath(CEntity* owner, CWebAnalizerFilter& filter, const D3DXVECTOR3& origin, float radius, bool smooth,
                 CPathTraking*& path) {
  filter.owner = owner;
  CWebAnalizer analyzer;
  analyzer.SetFilter(&filter);
  analyzer.SetOwner(owner);
  analyzer.Analize(origin, radius);
  // A failed search returns before path is touched, so the caller keeps whatever path it had.
  if (!filter.chosen || filter.chosenIndex < 0) return false;
  // A negative node has nothing to reserve, and the cast would turn -1 into 4294967295.
  if (filter.chosen->node >= 0) BusyWayPoint(uint32_t(filter.chosen->node), 0.5f);
  if (!path) path = new CPathTraking();
  path->owner = owner;
  path->BuildFromAnalysis(&analyzer, filter.chosenIndex, smooth);
  return true;
}

// Without the RPG ability the state stays kNothing, so the next update with a target tries again.
// With the default range of 20 the web is searched within 20 * 100 = 2000 units of the owner.
void CHelicopterBehavior::PlanAttackRun() {
  PlayHelperAnimation(owner, false);
  if (!owner->Ability<CRpgAb>(kRpgSlot)) return;
  CWebAnalizerFilter_AttackPoint filter;
  filter.target = aimPoint;
  if (!PlanWebPath(owner, filter, owner->GetPosition(), RpgParamByKey(owner, "Rpg::APF_WebRange", 20.0f) * 100.0f,
                   true, path)) {
    StartHover();
    return;
  }
  state = kAttackRun;
}

bool CHelicopterBehavior::FlyTo(const D3DXVECTOR3& point) {
  if (!owner) return false;
  PlayHelperAnimation(owner, false);
  if (!owner->Ability<CRpgAb>(kRpgSlot)) return false;
  CWebAnalizerFilter_SafeMovePoint filter;
  filter.target = point;
  // FLT_MAX leaves the search without a distance limit, unlike the attack run. A failure here
  // changes the state to kHover, while the two earlier failure returns leave it as it was.
  if (!PlanWebPath(owner, filter, owner->GetPosition(), FLT_MAX, true, path)) {
    StartHover();
    return false;
  }
  state = kFlyTo;
  return true;
}

bool CHelicopterBehavior::FlyStep(bool faceAimPoint) {
  if (!path || !path->GetLastPoint(nextPoint)) return true;
  const D3DXVECTOR3& at = owner->GetPosition();
  const float dx = nextPoint.x - at.x, dz = nextPoint.z - at.z;
  // Arrival is measured on the ground plane only, so a difference in height does not hold the
  // helicopter at a point. At 700 units a second a step of 1/30 second covers about 23 units, less
  // than this 25-unit radius.
  if (std::sqrt(dx * dx + dz * dz) < 25.0f) {
    path->PopLastPoint();
    // With the last point popped the path is used up and the entity does not move in this step.
    if (!path->GetLastPoint(nextPoint)) return true;
  }
  D3DXVECTOR3 direction = nextPoint - at;
  D3DXVec3Normalize(&direction, &direction);
  owner->SetPosition(at + direction * (700.0f * GetStepTime()->step));
  if (auto* animation = owner->Ability<CAnimationAb>(kAnimationSlot)) {
    animation->TurnTowardsPoint(faceAimPoint ? aimPoint : nextPoint, 10.0f);
    animation->ApplyRootMotion();
  }
  return false;
}

bool CHelicopterBehavior::Update() {
  // Without its person (removed from the level) there is nothing to fly.
  if (!owner || !owner->GetPersRecord()) return true;
  // Losing the target breaks off an attack run or an ordered flight. A hover already under way is
  // left out, since calling StartHover at each update would restart its five seconds and it would
  // never end. PlanAttackRun is therefore reached only with a target.
  if (!UpdateAimPoint() && state != kHover) StartHover();
  if (state == kNothing) PlanAttackRun();
  switch (state) {
    case kAttackRun:
      if (FlyStep(true)) StartHover();
      break;
    case kHover:
      // The new run is planned at the next update, with a fresh aim point.
      if (HoverStep()) state = kNothing;
      break;
    case kFlyTo:
      if (FlyStep(false)) return true;
      break;
    default:
      break;
  }
  return false;
}

void CHelicopterBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Path(path);
  ar.Vec(aimPoint);
  ar.Vec(nextPoint);
  ar.Timer(hoverTimer);
  ar.Int(state);
  // The values are tested one by one because the enum has a gap: 2 lies between valid states but
  // is refused.
  if (ar.Loading() && state != kNothing && state != kAttackRun && state != kHover && state != kFlyTo)
    ar.Refuse("a helicopter state out of range");
}

bool CHelicopterDieBehavior::Update() {
  if (!owner || !owner->GetPersRecord()) return true;
  if (state == 0) {
    // The state stays 0 until the ability is there, since both the part list and the burst name
    // come from its parameters.
    if (!owner->Ability<CRpgAb>(kRpgSlot)) return false;
    // The attribute is a temporary made only to split the parameter's text into model names with
    // ParseValueList.
    XmlAttribute parts("parts", RpgText(owner, "Rpg::Helicopter_BrokenParts"));
    std::vector<CVar> names;
    parts.ParseValueList(names);
    PendingDebrisSet debris;
    debris.quota = 5;
    const PersonRecord* person = owner->GetPersRecord();
    for (const CVar& name : names) {
      const int model = LoadModel(name.text.c_str(), 0, 0, 0);
      // A part whose model does not load is left out; the others still break off.
      if (model == -1) continue;
      DebrisPartRecord part;
      part.model = model;
      D3DXMATRIX world;
      if (person)
        world = D3DXMATRIX(person->WorldMatrix);
      else
        D3DXMatrixIdentity(&world);
      // The parts take the person's rotation but the entity's own position. _41 to _43 are the
      // translation row, which the copy below puts at matrix[12] to matrix[14].
      const D3DXVECTOR3& at = owner->GetPosition();
      world._41 = at.x;
      world._42 = at.y;
      world._43 = at.z;
      for (int i = 0; i < 16; ++i) part.matrix[i] = static_cast<const float*>(world)[i];
      part.collidesWithPersons = 1;
      debris.parts.push_back(part);
    }
    // With no part loaded no debris set is queued, but the burst below still goes off.
    if (!debris.parts.empty())
      if (Physics* physics = GetPhysics()) physics->m_pendingDebris.push_back(std::move(debris));
    const D3DXVECTOR3& at = owner->GetPosition();
    const float position[3] = {at.x, at.y, at.z}, direction[3] = {0, 30.0f, 0};
    if (RigidEmittersFactory* emitters = GetRigidEmittersFactory())
      emitters->CreateEmitter(RpgText(owner, "Rpg::Helicopter_Boom"), position, direction);
    state = 1;
    return false;
  }
  // Enabled and drawn off: no pass over the persons takes it again.
  PersonRecord* person = owner->GetPersRecord();
  // This runs again at each later update, because the state stays 1 and the behaviour does not
  // report an end.
  person->sceneByte128 = person->sceneByte164 = 0;
  owner->Disable();
  return false;
}

void CHelicopterDieBehavior::Serialize(EntityArchive& ar) {
  CBehavior::Serialize(ar);
  ar.Int(state);
  if (ar.Loading() && state != 0 && state != 1) ar.Refuse("a helicopter-death state out of range");
}

CBehavior* CreateHelicopterBehavior(const XmlNode*) { return new CHelicopterBehavior(); }
CBehavior* CreateHelicopterDieBehavior(const XmlNode*) { return new CHelicopterDieBehavior(); }

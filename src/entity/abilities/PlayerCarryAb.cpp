#include "entity/abilities/PlayerCarryAb.h"

#include <cfloat>
#include <cmath>

#include "entity/abilities/RpgAb.h"
#include "base/log/LogMgr.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/PhysXUtils.h"
#include "physics/Physics.h"
#include "physics/Raycasts.h"
#include "core/ConsoleVars.h"
#include "core/ActionKeys.h"
#include "persons/models/ModelTable.h"
#include "device/CameraState.h"
#include "world/NakModel.h"

namespace {

constexpr float kGrabSeconds = 0.5f;
constexpr float kReleaseSeconds = 0.5f;
constexpr float kPickReach = 3.0f;  // metres
// The game camera follows the player from several metres behind, so the
// view the carry works in starts at the player, this high above its feet
// (cm), and looks where the camera looks.
constexpr float kCarryViewHeight = 100.0f;

float RpgValue(const CRpgAb* rpg, const char* key, float missing) {
  if (!rpg) return missing;
  const auto& table = RpgParamTable();
  const auto it = table.find(key);
  return it == table.end() ? missing : rpg->Param(it->second).floatValue;
}

// The camera's unit view direction (engine axes).
D3DXVECTOR3 ViewDirection() {
  D3DXVECTOR3 d(CameraState.target[0] - CameraState.eye[0], CameraState.target[1] - CameraState.eye[1],
                CameraState.target[2] - CameraState.eye[2]);
  const float length = D3DXVec3Length(&d);
  return length > 0.0f ? d / length : D3DXVECTOR3(0, 0, 1);
}

// The view the carried object is placed in: origin (cm) and the yaw of the
// camera's direction.
struct CarryView {
  D3DXVECTOR3 origin;
  float yaw;
};
CarryView MakeCarryView(const CEntity* owner) {
  const D3DXVECTOR3 d = ViewDirection();
  CarryView v;
  v.origin = owner ? owner->GetPosition() + D3DXVECTOR3(0, kCarryViewHeight, 0)
                   : D3DXVECTOR3(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]);
  v.yaw = std::atan2(d.x, d.z);
  return v;
}

const GameObject* LevelObjectOf(const NxActor* actor) {
  const auto* object = actor ? static_cast<const GameObject*>(actor->userData) : nullptr;
  if (!object || object->kind != kBodyLevelObject || object->objIndex < 0 ||
      uint32_t(object->objIndex) >= NakModels.count)
    return nullptr;
  return object;
}

void StartTimer(CAlarmTimer& timer, float seconds) {
  timer.Activate();
  timer.Start(seconds);
  timer.autoCheck = true;
}

}  // namespace

bool IsDynamicActor(const NxActor* actor) {
  return actor && actor->isDynamic() && !actor->readBodyFlag(NX_BF_KINEMATIC);
}

CPlayerCarryAb::CPlayerCarryAb() {
  name = "CPlayerCarryAb";
  grabTimer.running = releaseTimer.running = false;
}

CPlayerCarryAb::~CPlayerCarryAb() = default;

void CPlayerCarryAb::SetOwner(CEntity* entity) {
  owner = entity;
  NxActor* actor = nullptr;
  if (carriedObject >= 0 && size_t(carriedObject) < GameBodies.size()) actor = GameBodies[size_t(carriedObject)].actor;
  carriedActor = actor;
  if (!actor) carriedObject = -1;
}

void CPlayerCarryAb::DropCarried() {
  if (carriedActor) {
    carriedActor->clearBodyFlag(NX_BF_KINEMATIC);
    carriedActor->clearActorFlag(NX_AF_DISABLE_COLLISION);
  }
  SetHighlight(false);
  grabTimer.running = releaseTimer.running = false;
  state = kIdle;
  throwCharge = 0.0f;
  cv::disablehero = 0;
  carriedActor = nullptr;
  carriedObject = -1;
}

void CPlayerCarryAb::Update() {
  CEntity* entity = GetOwner();
  const auto* rpg = entity ? entity->Ability<CRpgAb>(kRpgSlot) : nullptr;
  if (!active || !rpg) return;
  const float maxTime = RpgValue(rpg, "PL_MaxThrowForceTime", 3.0f);
  // 1. Keys.
  if (IsActionKeyDown(kActionCarryPick)) {
    if (state == kIdle)
      state = kPicking;
    else if (state == kHolding)
      state = kDropping;
  }
  const bool throwDown = IsActionKeyDown(kActionCarryThrow), throwPressed = IsActionKeyPressed(kActionCarryThrow);
  if (throwPressed && throwDown && state == kHolding) state = kCharging;
  if (state == kCharging) {
    if (throwDown)
      throwCharge = std::fmin(throwCharge + GetStepTime()->step, maxTime);
    else if (!throwPressed)
      state = kThrowing;
  }
  // 2. The state's work.
  const auto release = [this](bool throwIt, float maxTimeValue, float maxForce) {
    SetHighlight(false);
    if (throwIt) {
      const float strength = maxTimeValue > 0.0f ? throwCharge / maxTimeValue * maxForce : 0.0f;
      const D3DXVECTOR3 d = ViewDirection() * strength;
      Throw(NxVec3(d.x, d.y, d.z));
    } else {
      Release();
    }
    StartTimer(releaseTimer, kReleaseSeconds);
    state = kCoolingDown;
    cv::disablehero = 1;
  };
  switch (state) {
    case kIdle:
      throwCharge = 0.0f;
      break;
    case kPicking: {
      const CarryView view = MakeCarryView(entity);
      const D3DXVECTOR3 d = ViewDirection();
      if (TryPick(NxVec3(view.origin.x, view.origin.y, view.origin.z) * 0.01f, NxVec3(d.x, d.y, d.z), kPickReach)) {
        state = kGrabbing;
        StartTimer(grabTimer, kGrabSeconds);
      } else {
        state = kIdle;
      }
      break;
    }
    case kGrabbing:
    case kHolding:
    case kCharging:
      SetCarriedPose(ComputeCarryPose());
      cv::disablehero = 1;
      SetHighlight(false);
      break;
    case kThrowing:
      release(true, maxTime, RpgValue(rpg, "PL_MaxThrowForce", 0.0f));
      break;
    case kDropping:
      release(false, maxTime, 0.0f);
      break;
    default:
      break;
  }
  // 3. and 4. The timers.
  if (grabTimer.running && grabTimer.IsExpired()) {
    grabTimer.running = false;
    state = kHolding;
  }
  if (releaseTimer.running && releaseTimer.IsExpired()) {
    releaseTimer.running = false;
    state = kIdle;
    cv::disablehero = 0;
    SetHighlight(false);
  }
}

bool CPlayerCarryAb::TryPick(const NxVec3& origin, const NxVec3& direction, float maxDistance) {
  const auto* rpg = GetOwner() ? GetOwner()->Ability<CRpgAb>(kRpgSlot) : nullptr;
  const float maxMass = RpgValue(rpg, "PL_MaxCarryMass", FLT_MAX);
  const float minMass = RpgValue(rpg, "PL_MinCarryMass", FLT_MAX);
  NxRaycastHit hit;
  // Dynamic shapes of collision group 2 only.
  NxShape* shape = RaycastClosest(D3DXVECTOR3(origin.x, origin.y, origin.z) * 100.0f,
                                  D3DXVECTOR3(direction.x, direction.y, direction.z), maxDistance * 100.0f, hit, 4,
                                  NX_DYNAMIC_SHAPES);
  if (!shape) return false;
  NxActor* actor = &shape->getActor();
  if (actor->readBodyFlag(NX_BF_KINEMATIC)) return false;
  const float mass = actor->getMass();
  if (!(mass > minMass && mass < maxMass)) return false;
  if (actor->getGroup() != 2) return false;
  Physics* world = GetPhysics();
  if (world && world->CountActorJoints(actor) > 0) return false;
  const GameObject* object = LevelObjectOf(actor);
  if (!object) return false;
  carriedObject = object->objIndex;
  carriedActor = actor;
  actor->raiseBodyFlag(NX_BF_KINEMATIC);
  actor->raiseActorFlag(NX_AF_DISABLE_COLLISION);
  return true;
}

NxMat34 CPlayerCarryAb::ComputeCarryPose() const {
  NxMat34 pose;
  pose.id();
  if (!carriedActor || !carriedActor->userData) return pose;
  const auto* object = static_cast<const GameObject*>(carriedActor->userData);
  const ModelRecord* model = GetModel(object->modelIndex);
  const D3DXVECTOR3 offset = model ? D3DXVECTOR3(model->ModelVectors[0][0], model->ModelVectors[0][1],
                                                 model->ModelVectors[0][2])
                                   : D3DXVECTOR3(0, 0, 0);
  const D3DXVECTOR3 angles = model ? D3DXVECTOR3(model->ModelVectors[1][0], model->ModelVectors[1][1],
                                                 model->ModelVectors[1][2])
                                   : D3DXVECTOR3(0, 0, 0);
  const CarryView view = MakeCarryView(GetOwner());
  D3DXMATRIX m1, m2, m;
  // The following camera always looks down on the player; its pitch is no
  // aim of the player's, so the held object stays level with the player.
  D3DXMatrixRotationYawPitchRoll(&m1, view.yaw, 0.0f, 0.0f);
  D3DXVECTOR3 p;
  D3DXVec3TransformCoord(&p, &offset, &m1);
  p += view.origin;
  D3DXMatrixRotationYawPitchRoll(&m2, angles.y, angles.x, angles.z);
  D3DXMatrixMultiply(&m, &m2, &m1);
  m._41 = p.x;
  m._42 = p.y;
  m._43 = p.z;
  PhysicsMatrix physics;
  ToPhysicsMatrix(physics, m);
  pose.M.setRowMajor(physics.rotation);
  pose.t = NxVec3(physics.translation[0], physics.translation[1], physics.translation[2]);
  return pose;
}

void CPlayerCarryAb::SetCarriedPose(const NxMat34& pose) {
  if (!carriedActor) return;
  if (!pose.isFinite()) {
    ENGINE_LOG(4, "CarryObject !newPose.isFinite()");
    // A pose with a NaN or an infinity would poison the simulation.
    return;
  }
  carriedActor->moveGlobalPose(pose);
}

void CPlayerCarryAb::Release() { LetGo(nullptr); }

void CPlayerCarryAb::Throw(const NxVec3& impulse) { LetGo(&impulse); }

void CPlayerCarryAb::LetGo(const NxVec3* impulse) {
  if (!carriedActor) return;
  NxActor* actor = carriedActor;
  Physics* world = GetPhysics();
  NxScene* scene = world ? world->scene() : nullptr;
  if (GameDynamicBody* body = world ? world->findGameDynBody(actor) : nullptr; body && scene) {
    // A fresh actor with the same shapes takes the carried one's place, so
    // that nothing of the kinematic carry stays with the body.
    if (NxActor* copy = CloneActor(actor, 1)) {
      copy->userData = actor->userData;
      copy->setGroup(actor->getGroup());
      copy->setDominanceGroup(actor->getDominanceGroup());
      copy->setGlobalPose(actor->getGlobalPose());
      // The copy's shapes take over the old shapes' skeletons (shape by
      // shape), so that each is still released once, with the body.
      const NxU32 n = actor->getNbShapes(), copies = copy->getNbShapes();
      NxShape* const* shapes = actor->getShapes();
      NxShape* const* copyShapes = copy->getShapes();
      for (NxU32 i = 0; i < n; ++i) {
        if (i < copies) copyShapes[i]->setCCDSkeleton(shapes[i]->getCCDSkeleton());
        shapes[i]->setCCDSkeleton(nullptr);
      }
      body->SetActor(copy);
      scene->releaseActor(*actor);
      actor = copy;
    }
  }
  actor->clearBodyFlag(NX_BF_KINEMATIC);
  actor->clearActorFlag(NX_AF_DISABLE_COLLISION);
  actor->setLinearVelocity(NxVec3(0, 0, 0));
  actor->setLinearMomentum(NxVec3(0, 0, 0));
  actor->setAngularVelocity(NxVec3(0, 0, 0));
  actor->setAngularMomentum(NxVec3(0, 0, 0));
  if (impulse) {
    actor->addForce(*impulse, NX_IMPULSE, true);
    actor->addTorque(*impulse, NX_IMPULSE, true);
  }
  carriedActor = nullptr;
  carriedObject = -1;
}

// The carried object's row in use: drawn, updated and hit in the world's
// passes (on leaves it out of them while it is shown apart). The row's
// first byte says whether the object exists at all and is not touched.
void CPlayerCarryAb::SetHighlight(bool on) {
  const GameObject* object = LevelObjectOf(carriedActor);
  if (NakModel* row = object ? GetNakModel(object->objIndex) : nullptr) row->removed = on ? 1 : 0;
}

/*
 * Three brains run machines: a missile launcher, a gun turret and a helicopter's death. Launcher
 * and turret multiply their local offset by the owner's mount frame, compare the aim with the line
 * to the perceived enemy, and fire when angle, distance and timer agree. The launcher does so in
 * Update; the turret aims on the ping and uses Update to draw the gun and move its physics actor.
 * Rebind restores what is not saved: the launcher reads its element again by path, the turret
 * rebuilds models and actor from its fields. The helicopter brain swaps the behavior and switches
 * abilities off.
 */
#include "Entity/Brain/MachineBrains.h"

#include <cmath>

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Behavior/HelicopterBehavior.h"
#include "Entity/Behavior/MissileOBehavior.h"
#include "Entity/Behavior/ObjectBehaviorList.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/ModelDrawRequests.h"
#include "LUA/Control/EntityList.h"
#include "LUA/LogMgr.h"
#include "PhysX/PhysXUtils.h"
#include "PhysX/Physics.h"
#include "PhysX/PhysicsWorld.h"
#include "PhysX/Ragdoll.h"
#include "PhysX/Raycasts.h"
#include "core/MathUtilRandom.h"
#include "core/StepTime.h"
#include "core/XmlTree.h"
#include "persons/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "persons/Skeleton.h"

namespace {

D3DXVECTOR3 Translation(const D3DXMATRIX& m) { return D3DXVECTOR3(m._41, m._42, m._43); }

D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
  D3DXVECTOR3 u;
  D3DXVec3Normalize(&u, &v);
  return u;
}

// The launcher's (or gun's) axis: the frame's x axis.
D3DXMATRIX QuarterTurned(const D3DXMATRIX& frame) {
  // The quarter turn is applied first and carries z (0, 0, 1) onto x (1, 0, 0), so transforming z
  // by the result gives the frame's x axis.
  D3DXMATRIX quarter;
  D3DXMatrixRotationY(&quarter, 1.5707963f);
  return quarter * frame;
}

int PersonModelBone(CEntity* owner, const std::string& bone) {
  const PersonRecord* person = owner ? owner->GetPersRecord() : nullptr;
  if (!person || bone.empty()) return -1;
  return FindBoneIndex(bone.c_str(), person->modelIndex);
}

}  // namespace

// There are three cases. A resolved bone with matrices gives the bone's frame as it is; without a
// bone the frame is the owner's yaw and position; a resolved bone whose instance has no matrices
// gives the position alone, unturned. The owner must not be null.
D3DXMATRIX EntityMountFrame(CEntity* owner, int32_t originBoneIndex, const std::string& originBone) {
  D3DXMATRIX mount;
  const PersonRecord* person = owner->GetPersRecord();
  const PersonModelInstance* instance = person ? person->ModelInstance : nullptr;
  if (originBoneIndex != -1 && instance && instance->BoneMatrices) {
    // The instance's bone matrices already hold the person's position.
    float m[16];
    instance->GetBoneMatrix(originBone.c_str(), m);
    return D3DXMATRIX(m);
  }
  if (originBoneIndex == -1)
    D3DXMatrixRotationY(&mount, owner->GetYaw());
  else
    D3DXMatrixIdentity(&mount);
  const D3DXVECTOR3& at = owner->GetPosition();
  mount._41 += at.x;
  mount._42 += at.y;
  mount._43 += at.z;
  return mount;
}

// ---- missile launcher ----

CMissileLauncherBrain::CMissileLauncherBrain() {
  brainType = kBrainTypeMissileLauncher;
  className = "CMissileLauncherBrain";
  D3DXMatrixIdentity(&local);
  fireTimer.running = true;
}

CMissileLauncherBrain::~CMissileLauncherBrain() {
  if (missile) {
    missile->Destroy();
    delete missile;
  }
}

// Can run more than once on the same brain, from the factory and again from Rebind. The brain owns
// the missile node, so the old one is freed before a new one is cloned.
void CMissileLauncherBrain::ReadDesc(const XmlNode* node) {
  if (!node) return;
  DescVector(node, "local_pos", localPos);
  DescVector(node, "local_rot", localRot);
  deviation = DescNumber(node, "deviation", deviation, 0.0f);
  rof = DescNumber(node, "rof", rof, 0.0f);
  if (const XmlAttribute* a = node->FindAttribute("origin_bone")) originBone = a->GetValue();
  distance = DescDistance(node);
  // An integer; what does not fit one keeps the current value.
  const float nav = DescNumber(node, "navigation", float(navigation), float(navigation));
  // The bound keeps the conversion within int32_t, whose largest value is 2147483647; NaN fails
  // the comparison as well.
  if (std::fabs(nav) < 2.0e9f) navigation = int32_t(nav);
  local = LocalMountMatrix(localPos, localRot);
  if (missile) {
    missile->Destroy();
    delete missile;
  }
  missile = XmlNode::Clone(node->FindChild("Missile"));
  fireTimer.autoCheck = true;
  fireTimer.Start(ShotInterval(rof));
}

void CMissileLauncherBrain::Update() {
  if (!owner) return;
  // The factory's creator has no owner to ask, so the bone is looked up at the first update. It is
  // tried once per binding: a result of -1 leaves the launcher on the owner's yaw frame.
  if (!resolved) {
    resolved = true;
    if (!originBone.empty()) originBoneIndex = PersonModelBone(owner, originBone);
  }
  const D3DXMATRIX frame = local * EntityMountFrame(owner, originBoneIndex, originBone);
  const D3DXVECTOR3 muzzle = Translation(frame);
  auto* perception = owner->Ability<CPerceptionAb>(kPerceptionSlot);
  CEntity* enemy = perception ? perception->GetTarget() : nullptr;
  if (!enemy) return;
  const D3DXVECTOR3 target = enemy->GetPosition() + D3DXVECTOR3(0, 80.0f, 0);
  const D3DXMATRIX turned = QuarterTurned(frame);
  const D3DXVECTOR3 z(0, 0, 1);
  D3DXVECTOR3 axis;
  D3DXVec3TransformNormal(&axis, &z, &turned);
  axis = Unit(axis);
  const D3DXVECTOR3 line = target - muzzle;
  const float length = D3DXVec3Length(&line);
  const D3DXVECTOR3 toTarget = Unit(line);
  float dot = D3DXVec3Dot(&toTarget, &axis);
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; NaN
  // >= deviation is false and the shot would pass. A dot of 0.5 means 60 degrees off.
  dot = dot < -1.0f ? -1.0f : (dot > 1.0f ? 1.0f : dot);
  if (std::acos(dot) * 57.295776f >= deviation) return;
  if (!fireTimer.running || !fireTimer.IsExpired()) return;
  // Too far, or with something in the line, there is no shot. The restart at the end is not
  // reached, so the launcher need not wait another interval once the line is free.
  if (length > distance || RaycastAny(muzzle, toTarget, length, 3, 3)) return;
  EntityList* list = owner->GetList();
  if (ObjectBehaviorList* objects = list ? list->GetObjectBehaviors() : nullptr) {
    // With navigation 1 the missile gets the enemy itself, otherwise the point aimed at in this
    // update.
    CMissileOBehavior* shot = navigation == 1 ? new CMissileOBehavior(enemy, missile)
                                              : new CMissileOBehavior(target, missile);
    D3DXMATRIX pose = turned;
    pose._41 = muzzle.x;
    pose._42 = muzzle.y;
    pose._43 = muzzle.z;
    // The fourth column is set to that of a plain affine matrix, whatever the bone's matrix
    // carried there.
    pose._14 = pose._24 = pose._34 = 0.0f;
    pose._44 = 1.0f;
    shot->world = pose;
    ENGINE_LOG(1, "missile launcher of entity %d fires %s from (%.0f, %.0f, %.0f) at entity %d", int(owner->GetID()),
               shot->emitterName.c_str(), muzzle.x, muzzle.y, muzzle.z, int(enemy->GetID()));
    objects->Add(shot);
  }
  fireTimer.Restart();
}

void CMissileLauncherBrain::Rebind(CEntity* entity) {
  owner = entity;
  // The bone index belongs to the former entity's model, so the next Update looks it up again.
  resolved = false;
  const XmlNode* root = entity ? entity->GetDescription() : nullptr;
  if (!root || nodePath.empty()) return;
  // Reading the element again also restarts the fire timer.
  if (const XmlNode* node = root->FindByPath(nodePath.c_str())) ReadDesc(node);
}

void CMissileLauncherBrain::Serialize(EntityArchive& ar) {
  CBrain::Serialize(ar);
  ar.Bool(resolved);
  ar.Timer(fireTimer);
  // The settings themselves are not saved; the path lets Rebind read them from the description.
  ar.Text(nodePath);
}

// ---- simple turret ----

void CSimpleTurretBrain::TTurretDesc::Read(const XmlNode* node) {
  if (!node) return;
  const bool keptNotrace = notrace;
  TurretDesc::Read(node);
  notrace = keptNotrace;  // a gun on an entity always tests its line
  distance = DescDistance(node);
  if (const XmlAttribute* a = node->FindAttribute("origin_bone")) originBone = a->GetValue();
}

CSimpleTurretBrain::CSimpleTurretBrain() {
  brainType = kBrainTypeSimpleTurret;
  className = "CSimpleTurretBrain";
  D3DXMatrixIdentity(&gunWorld);
  fireTimer.running = true;
  fireTimer.autoRestart = true;
  fireTimer.autoCheck = true;
  fireTimer.Start(desc.FireInterval());
}

CSimpleTurretBrain::~CSimpleTurretBrain() { ReleaseGunActor(); }

void CSimpleTurretBrain::ReadDesc(const XmlNode* node) {
  desc.Read(node);
  desc.LoadModels();
  fireTimer.Start(desc.FireInterval());
}

void CSimpleTurretBrain::ReleaseGunActor() {
  Physics* physics = GetPhysics();
  // The actor goes before the record its userData points to. Both pointers end null, so the call
  // can be repeated, as CreateGunActor and the destructor do.
  if (actor && physics && physics->scene()) physics->scene()->releaseActor(*actor);
  actor = nullptr;
  delete actorRecord;
  actorRecord = nullptr;
}

void CSimpleTurretBrain::CreateGunActor() {
  ReleaseGunActor();
  Physics* physics = GetPhysics();
  if (!physics || !physics->scene() || !owner) return;
  NxActorDesc actorDesc;
  const float scale[3] = {1, 1, 1};
  if (!BuildShapeDescsFromColliders(desc.meshModel, scale, actorDesc)) {
    ReleaseShapeDescs(actorDesc);
    return;
  }
  NxBodyDesc body;
  actorDesc.body = &body;
  actorDesc.density = 0.001f;
  if (actorDesc.isValid()) actor = physics->scene()->createActor(actorDesc);
  // The shape descriptions are released on both paths, and here not before createActor has read
  // them.
  ReleaseShapeDescs(actorDesc);
  if (!actor) return;
  actorRecord = new RagdollBodyLink();
  actorRecord->kind = 9;
  actorRecord->person = owner->GetID();
  actorRecord->bone = -1;
  actorRecord->value = 0.0f;
  actorRecord->spare = -1;
  actorRecord->boneFactor = 1.0f;
  actorRecord->material = 14;
  const ModelRecord* model = GetModel(desc.meshModel);
  actorRecord->modelName = model ? desc.mesh : std::string();
  actor->userData = actorRecord;
  actor->setGroup(kActorGroupRagdoll);
  // The moveGlobalPose call in Update needs a kinematic actor. With collision and response off,
  // the gun follows its pose without pushing anything.
  actor->raiseBodyFlag(NX_BF_KINEMATIC);
  actor->raiseActorFlag(NX_AF_DISABLE_COLLISION);
  actor->raiseActorFlag(NX_AF_DISABLE_RESPONSE);
}

void CSimpleTurretBrain::Aim() {
  if (!initialised) {
    initialised = true;
    if (!desc.originBone.empty()) desc.originBoneIndex = PersonModelBone(owner, desc.originBone);
    CreateGunActor();
  }
  const D3DXMATRIX base = desc.local * EntityMountFrame(owner, desc.originBoneIndex, desc.originBone);
  auto* perception = owner->Ability<CPerceptionAb>(kPerceptionSlot);
  CEntity* enemy = perception ? perception->GetTarget() : nullptr;
  const PerceivedEntity* seen = enemy && perception ? perception->FindPerceived(enemy) : nullptr;
  // The zero vector is a filler: with seen null, AimGun gets no target and canFire is false.
  const D3DXVECTOR3 target = seen ? seen->point : D3DXVECTOR3(0, 0, 0);
  const bool turn = owner->Ability<CAnimationAb>(kAnimationSlot) != nullptr;
  const GunAim aim = AimGun(base, seen ? &target : nullptr, gunDirection, desc, GetStepTime()->step, turn);
  gunDirection = aim.gunDirection;
  gunWorld = aim.world;
  // The fire direction: the aim in world space, spread by -1.0 to 0.9
  // degrees about the world's y axis.
  D3DXVECTOR3 fire;
  // The gun direction is kept relative to the mount, so the gun turns along with its owner; the
  // transform takes the rotation and leaves out the translation.
  D3DXVec3TransformNormal(&fire, &gunDirection, &base);
  D3DXMATRIX spread;
  D3DXMatrixRotationY(&spread, float(EngineRand() % 20 - 10) * 0.0017453294f);
  D3DXVec3TransformNormal(&fire, &fire, &spread);
  const D3DXVECTOR3 muzzle = Translation(gunWorld);
  const D3DXVECTOR3 line = target - muzzle;
  canFire = seen && D3DXVec3Length(&line) <= desc.distance;
  // Nothing here restarts the timer, which is set to autoRestart. It is asked last, so not while
  // the gun is off target.
  if (canFire && AimErrorDegrees(gunWorld, target) < desc.deviation && fireTimer.IsExpired())
    FireGun(desc, gunWorld, fire, owner->GetID());
}

bool CSimpleTurretBrain::OnEvent(CEvent& event) {
  if (event.type == kEventPing && owner) Aim();
  return false;
}

void CSimpleTurretBrain::Update() {
  if (initialised && desc.meshModel != -1)
    PostModelDraw(ModelDrawRequest(desc.meshModel, static_cast<const float*>(gunWorld)));
  if (actor) {
    NxMat33 rotation;
    // The matrix is handed over transposed, as PhysX multiplies column vectors and D3DX row
    // vectors. The position is scaled by 0.01: 250 units become 2.5.
    const float m[9] = {gunWorld._11, gunWorld._21, gunWorld._31, gunWorld._12, gunWorld._22,
                        gunWorld._32, gunWorld._13, gunWorld._23, gunWorld._33};
    rotation.setRowMajor(m);
    actor->moveGlobalPose(
        NxMat34(rotation, NxVec3(gunWorld._41 * 0.01f, gunWorld._42 * 0.01f, gunWorld._43 * 0.01f)));
  }
}

void CSimpleTurretBrain::Rebind(CEntity* entity) {
  owner = entity;
  // After a load the fields of desc have to be in place before this, as models, local matrix, fire
  // interval and actor are derived from them.
  desc.LoadModels();
  desc.BuildLocal();
  fireTimer.Start(desc.FireInterval());
  CreateGunActor();
}

void CSimpleTurretBrain::Serialize(EntityArchive& ar) {
  // The same calls save and load, so their order is the layout of the save and must match on both
  // sides.
  CBrain::Serialize(ar);
  ar.Bool(canFire);
  ar.Timer(fireTimer);
  SerializeTurretAim(ar, desc);
  ar.Float(desc.distance);
  ar.Float(desc.dps);
  ar.Float(desc.deviation);
  ar.Text(desc.mesh);
  ar.Text(desc.fxMesh);
  ar.Text(desc.sound);
  ar.Text(desc.originBone);
  ar.Index(desc.originBoneIndex);
  ar.Matrix(desc.local);
  ar.Float(desc.fxShift);
  ar.Float(desc.fxScale);
  ar.Vec(gunDirection);
}

// ---- helicopter death ----

bool CHelicopterDieBrain::OnEvent(CEvent& event) {
  if (event.type != kEventDeathRequest) return false;
  CBehaviorAb* ability = owner ? owner->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr;
  if (!ability) return true;
  CBehavior* current = ability->GetCurrent();
  // A second request must not start the death again, but it is still used up.
  if (current && current->typeId == kHelicopterDieType) return true;
  if (current && !current->interruptible) {
    ability->ClearCurrentBehavior();
    ability->ClearNextBehavior();
  }
  ability->SetBehavior(new CHelicopterDieBehavior());
  // The behavior ability is left out, since it has to run the death just set. An ability the owner
  // does not have is skipped.
  for (int slot : {kMoverPostUpdateSlot, kMoverSlot, kRagdollSlot, kPerceptionSlot, kBrainSlot})
    if (CAbility* a = owner->GetAbility(slot)) a->Deactivate();
  return true;
}

void RegisterMachineBrains() {
  GetBrainFactory().Register("MissileLauncher", [](const XmlNode* node) -> CBrain* {
    auto* brain = new CMissileLauncherBrain();
    brain->ReadDesc(node);
    // The launcher needs its path because Rebind reads the element again; the turret saves its
    // values instead.
    if (node) node->GetPath(brain->nodePath);
    return brain;
  });
  GetBrainFactory().Register("SimpleTurret", [](const XmlNode* node) -> CBrain* {
    auto* brain = new CSimpleTurretBrain();
    brain->ReadDesc(node);
    return brain;
  });
  GetBrainFactory().Register("HelicopterDie", [](const XmlNode*) -> CBrain* { return new CHelicopterDieBrain(); });
}

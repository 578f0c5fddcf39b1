#include "entity/abilities/RagdollAb.h"

#include <strings.h>

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/Behavior.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "physics/ragdolls/Ragdoll.h"
#include "persons/models/ModelDraw.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonTable.h"
#include "persons/animation/SkeletonAnimator.h"
#include "world/NakModelMotion.h"

namespace {

// The Die behaviour's type id.
constexpr int kDieBehaviorType = 15;
// Contacts only with level terrain, placed map models and group 8.
bool IsGroundGroup(NxActorGroup g) { return g == 1 || g == 7 || g == 8; }

// Marks the person's models (base and drawn level of detail) as posed from
// the ragdoll in the given way (0 animation, 2 the simulated bodies).
void MarkModelsPosedFromRagdoll(const PersonRecord& p, uint8_t how) {
  if (p.modelIndex >= 0) ModelPassStateOf(p.modelIndex).PoseFromRagdoll = how;
  if (p.CurrentLod > 0 && p.CurrentLod < kPersonLodSlots && p.LodModels[p.CurrentLod] >= 0)
    ModelPassStateOf(p.LodModels[p.CurrentLod]).PoseFromRagdoll = how;
}

// The engine bone matrix (rows, centimetres) as a physics pose.
NxMat34 BonePose(const D3DXMATRIX& m) {
  NxMat34 pose;
  for (int r = 0; r < 3; ++r) {
    NxVec3 axis(m.m[r][0], m.m[r][1], m.m[r][2]);
    // The animation may scale a bone; the body takes the rotation only.
    const float length = axis.magnitude();
    if (length > 0.0f) axis /= length;
    pose.M.setColumn(r, axis);
  }
  pose.t = NxVec3(m._41, m._42, m._43) * 0.01f;
  return pose;
}

}  // namespace

CRagdollAb::~CRagdollAb() {
  if (ragdollOn) DisableRagdoll();
}

void CRagdollAb::EnableRagdoll() {
  CEntity* entity = GetOwner();
  const int person = entity ? entity->GetID() : -1;
  ReleasePersonRagdoll(person);
  BuildKinematic(person, entity && entity->GetPersRecord());
}

void CRagdollAb::BuildKinematic(int person, bool build) {
  if (build) {
    ActivatePersonRagdoll(person);
    SetRagdollKinematic(person, true);
  }
  ragdollOn = true;
  startPending = false;
  personIndex = person;
}

void CRagdollAb::DisableRagdoll() {
  ragdollOn = false;
  const int person = personIndex >= 0 ? personIndex : (GetOwner() ? GetOwner()->GetID() : -1);
  ReleasePersonRagdoll(person);
}

void CRagdollAb::Deactivate() {
  active = 0;
  DisableRagdoll();
}

void CRagdollAb::RestoreRagdoll(int person) {
  if (person != -1) BuildKinematic(person, true);
}

void CRagdollAb::Update() {
  if (!active) return;
  if (startPending) EnableRagdoll();
  CEntity* entity = GetOwner();
  if (!entity) return;
  const PersonRecord* person = entity->GetPersRecord();
  if (!ragdollOn && person) {
    personIndex = entity->GetID();
    if (PersonRagdollAvailable(personIndex) && PersonRagdollActive(personIndex) == 0) {
      ActivatePersonRagdoll(personIndex);
      SetRagdollKinematic(personIndex, true);
      ragdollOn = true;
    }
  }
  if (!ragdollOn || personIndex < 0 || personIndex >= kRagdollRowCount) return;
  auto* animation = entity->Ability<CAnimationAb>(kAnimationSlot);
  BasicBlender* blender = animation ? animation->Blender() : nullptr;
  SkeletonAnimator* track = blender ? blender->Current() : nullptr;
  if (!track || !track->poseValid) return;
  // Kinematic bodies follow their bones (place and orientation, so that the
  // body is where the person is when it is handed over); simulated ones are
  // left to physics.
  for (RagdollBody& body : RagdollRows[personIndex].bodies) {
    if (!body.actor || !body.actor->readBodyFlag(NX_BF_KINEMATIC)) continue;
    const AnimationBone* bone = track->GetBone(body.boneIndex);
    if (!bone) continue;
    const NxMat34 pose = BonePose(bone->world);
    if (pose.isFinite()) body.actor->moveGlobalPose(pose);
  }
}

void CRagdollAb::ResumeSimulated() {
  CEntity* entity = GetOwner();
  if (!entity || !entity->GetPersRecord() || personIndex < 0 || personIndex >= kRagdollRowCount) return;
  SetRagdollKinematic(personIndex, false);
  SetPersonDying(personIndex, true);
  SetPersonRagdollActive(personIndex, 2);
  MarkModelsPosedFromRagdoll(*entity->GetPersRecord(), 2);
  float root[3];
  if (GetRagdollRootPosition(personIndex, root)) entity->SetPosition(D3DXVECTOR3(root[0], root[1], root[2]));
}

bool CRagdollAb::SwitchToSimulated() {
  CEntity* entity = GetOwner();
  if (!entity || !entity->GetPersRecord()) return false;
  const int person = entity->GetID();
  if (!ragdollOn || person < 0 || person >= kRagdollRowCount || RagdollRows[person].bodyCount == 0) {
    EnableRagdoll();
    // Take the current pose before letting go.
    Update();
  }
  if (!SetRagdollKinematic(person, false)) return false;
  // Start the bodies still: a kinematic move leaves them the speed of the
  // last step's jump to the animation pose.
  for (RagdollBody& body : RagdollRows[person].bodies)
    if (body.actor) {
      body.actor->setLinearVelocity(NxVec3(0, 0, 0));
      body.actor->setAngularVelocity(NxVec3(0, 0, 0));
      body.actor->wakeUp();
    }
  SetPersonDying(person, true);
  SetPersonRagdollActive(person, 2);
  MarkModelsPosedFromRagdoll(*entity->GetPersRecord(), 2);
  return true;
}

void RagdollContactFilter(NxActor* ragdollActor, NxActor* otherActor, NxContactPair& pair, NxU32 events) {
  if (events & (NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_TOUCH))
    RagdollContactHandler(ragdollActor, otherActor, pair, events);
}

void RagdollContactHandler(NxActor* ragdollActor, NxActor* otherActor, NxContactPair& pair, NxU32) {
  if (!ragdollActor || !otherActor || !IsGroundGroup(otherActor->getGroup())) return;
  const auto* link = static_cast<const RagdollBodyLink*>(ragdollActor->userData);
  if (!link || link->kind != kRagdollLinkKind || link->person == -1 || link->bone == -1) return;
  EntityList* list = game()->m_pEM;
  CEntity* entity = list ? list->GetByID(link->person) : nullptr;
  if (!entity) return;
  // A dying person: its Die behaviour runs, or (until the die behaviour
  // takes over deaths) it is dead and lies as a simulated ragdoll.
  auto* behavior = entity->Ability<CBehaviorAb>(kBehaviorSlot);
  CBehavior* running = behavior ? behavior->GetRunning() : nullptr;
  const auto* rpg = entity->Ability<CRpgAb>(kRpgSlot);
  const bool dying = (running && running->typeId == kDieBehaviorType) ||
                     (rpg && rpg->IsDead() && PersonRagdollActive(link->person) == 2);
  if (!dying) return;
  const PersonRecord* person = entity->GetPersRecord();
  const ModelRecord* model = person ? GetModel(person->modelIndex) : nullptr;
  if (!model || link->bone < 0 || size_t(link->bone) >= model->Bones.size()) return;
  // Any bone whose name begins with "Bip01" (the spine and the root).
  if (strncasecmp(model->Bones[size_t(link->bone)].name, "Bip01", 5) != 0) return;
  if (pair.sumNormalForce.magnitudeSquared() <= 500000.0f) return;
  NxContactStreamIterator it(pair.stream);
  bool impact = false;
  while (!impact && it.goNextPair())
    while (!impact && it.goNextPatch()) {
      const NxVec3 normal = it.getPatchNormal();
      while (!impact && it.goNextPoint()) {
        const NxVec3 v = ragdollActor->getPointVelocity(it.getPoint());
        if (v.magnitudeSquared() <= 1.0f) continue;
        NxVec3 direction = v;
        direction.normalize();
        impact = direction.dot(normal) > 0.17f;
      }
    }
  if (!impact) return;
  const NxVec3 at = ragdollActor->getGlobalPosition() * 100.0f;
  const float position[3] = {at.x, at.y, at.z};
  PlayMaterialHitSound(position, link->material, 0, 0);
}

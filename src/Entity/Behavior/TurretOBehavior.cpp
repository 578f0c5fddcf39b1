/*
 * Turns a gun on a moving bone toward the player and fires when aim, line of sight and timer all
 * allow it. OnObjectDrawn writes the bone's world frame into mount; Update builds the gun's base
 * from it, turns gunDirection by one step's worth and keeps the result in gunWorld for drawing and
 * firing. Reading a description or gaining an owner loads the models and starts the fire timer
 * again, because the interval comes from desc.
 */
#include "Entity/Behavior/TurretOBehavior.h"

#include <cmath>

#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "Entity/ModelDrawRequests.h"
#include "LUA/Control/EntityList.h"
#include "LUA/LogMgr.h"
#include "PhysX/Raycasts.h"
#include "core/MathUtilRandom.h"
#include "core/StepTime.h"
#include "core/XmlTree.h"
#include "persons/ModelTable.h"
#include "persons/Skeleton.h"
#include "world/NakModel.h"

CTurretOBehavior::CTurretOBehavior(int objectIndex, const std::string& boneName)
    : bone(boneName), object(objectIndex) {
  className = "CTurretOBehavior";
  kind = 2;
  D3DXMatrixIdentity(&mount);
  D3DXMatrixIdentity(&gunWorld);
  fireTimer.running = true;
  fireTimer.autoRestart = true;
  fireTimer.autoCheck = true;
  fireTimer.Start(desc.FireInterval());
}

void CTurretOBehavior::ReadDesc(const XmlNode* root) {
  desc.Read(root);
  desc.LoadModels();
  fireTimer.Start(desc.FireInterval());
}

void CTurretOBehavior::LoadDescFile(const std::string& fileName) {
  XmlNode* root = LoadXmlTree(fileName.c_str());
  if (!root) {
    ENGINE_LOG(3, "turret description [%s] missing or damaged: the turret keeps its defaults", fileName.c_str());
    return;
  }
  ReadDesc(root);
  root->Destroy();
  delete root;
}

void CTurretOBehavior::OnObjectDrawn(int drawn) {
  if (drawn != object) return;
  const NakModel* o = GetNakModel(object);
  const ModelRecord* model = o ? GetModel(o->model) : nullptr;
  if (!model) return;
  const int index = FindBoneIndex(bone.c_str(), model);
  // A bone name the model lacks leaves mount as it was, which is the identity until a first
  // successful draw.
  if (index < 0) return;
  // The bone's frame in the model as last drawn (a model not posed yet: its origin).
  D3DXMATRIX boneMatrix;
  // Each bone takes 16 floats: index 2 needs at least 48 in the array and starts at float 32.
  if (model->Pose.BoneWorldMatrices.size() >= size_t(index + 1) * 16)
    boneMatrix = D3DXMATRIX(&model->Pose.BoneWorldMatrices[size_t(index) * 16]);
  else
    D3DXMatrixIdentity(&boneMatrix);
  D3DXMATRIX angles, scale;
  D3DXMatrixRotationYawPitchRoll(&angles, o->motionYaw, o->motionPitch, o->motionRoll);
  D3DXMatrixScaling(&scale, o->scale[0], o->scale[1], o->scale[2]);
  const D3DXMATRIX m = boneMatrix * angles * scale * D3DXMATRIX(o->worldMatrix);
  // The update reads the mount under the list's lock, which the draw notice holds.
  mount = m;
}

// Answers true to end the behaviour, when there is no entity list or the object is destroyed. A
// missing player only skips the step.
bool CTurretOBehavior::Update() {
  EntityList* entities = owner ? owner->Entities() : nullptr;
  if (!entities) return true;
  const NakModel* o = GetNakModel(object);
  if (o && o->destroyed) return true;
  CEntity* player = entities->GetPlayer();
  if (!player) return false;
  const D3DXVECTOR3 target = player->GetPosition() + D3DXVECTOR3(0, 80.0f, 0);
  const D3DXMATRIX base = desc.local * mount;
  // The last gunDirection goes in and the new one comes out, so a turn limited by the step length
  // carries on from update to update.
  const GunAim aim = AimGun(base, &target, gunDirection, desc, GetStepTime()->step, true);
  gunDirection = aim.gunDirection;
  gunWorld = aim.world;
  if (desc.meshModel != -1) PostModelDraw(ModelDrawRequest(desc.meshModel, static_cast<const float*>(gunWorld)));

  // The fire direction: the aim in world space, a degree of spread or none
  // about the world's y and then x axes.
  D3DXVECTOR3 fire;
  D3DXVec3TransformNormal(&fire, &gunDirection, &base);
  // A draw of 6 gives the factor -1, a turn of minus one degree; a draw of 7 gives 0, no turn.
  const float k = float(EngineRand() % 2 - 1), m = float(EngineRand() % 2 - 1);
  D3DXMATRIX ry, rx;
  D3DXMatrixRotationY(&ry, k * 0.017453292f);
  D3DXMatrixRotationX(&rx, m * 0.017453292f);
  const D3DXMATRIX spread = ry * rx;
  D3DXVec3TransformNormal(&fire, &fire, &spread);

  const D3DXVECTOR3 muzzle(gunWorld._41, gunWorld._42, gunWorld._43);
  const D3DXVECTOR3 toTarget = target - muzzle;
  // The ray follows the spread direction but reaches only as far as the target, so what stands
  // behind the player does not block the shot.
  lineOfSight = desc.notrace || !RaycastAny(muzzle, fire, D3DXVec3Length(&toTarget), 3, 3);
  // The timer comes last in the test, so it is asked only once aim and sight allow the shot.
  if (AimErrorDegrees(gunWorld, target) < desc.deviation && lineOfSight && fireTimer.IsExpired()) {
    FireGun(desc, gunWorld, fire, -1);
    if (!announced) {
      // The gun's rest axis is the x axis of its base frame: (1, 0, 0) in the gun's own.
      const float x = gunDirection.x / (D3DXVec3Length(&gunDirection) + 1e-20f);
      const float turned = std::acos(x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x)) * 57.295776f;
      ENGINE_LOG(1, "turret on level object %d opens fire at the player from (%.0f, %.0f, %.0f), its gun turned %.0f degrees from rest",
                 int(object), gunWorld._41, gunWorld._42, gunWorld._43, turned);
    }
    announced = true;
  }
  return false;
}

void CTurretOBehavior::SetOwner(ObjectBehaviorList* list) {
  CObjectBehavior::SetOwner(list);
  desc.LoadModels();
  fireTimer.Start(desc.FireInterval());
}

void CTurretOBehavior::Serialize(EntityArchive& ar) {
  CObjectBehavior::Serialize(ar);
  // Saving and loading run these same calls, so their order is the file's layout.
  ar.Matrix(mount);
  ar.Text(bone);
  ar.Bool(lineOfSight);
  ar.Timer(fireTimer);
  SerializeTurretAim(ar, desc);
  ar.Float(desc.dps);
  ar.Float(desc.deviation);
  ar.Text(desc.mesh);
  ar.Text(desc.sound);
  ar.Text(desc.fxMesh);
  ar.Float(desc.fxShift);
  ar.Float(desc.fxScale);
  ar.Bool(desc.notrace);
  ar.Matrix(desc.local);
  ar.Vec(gunDirection);
  ar.Index(object);
  if (ar.Loading() && (object < -1 || object >= int32_t(1u << 16))) ar.Refuse("turret object out of range");
}

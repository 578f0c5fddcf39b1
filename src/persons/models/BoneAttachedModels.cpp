/*
 * Draws the models hung on a person's bones. The draw function walks the bones of the person's
 * current model, looks up which model hangs on each, works out its placement matrix and writes
 * that matrix and a fresh pass state into the shared model tables before calling DrawModel. Model
 * record and pass state are kept per model index, not per person, so whatever one draw leaves
 * there is seen by the next user of the same model.
 */
#include "persons/models/BoneAttachedModels.h"

#include <cstring>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "persons/models/ModelDraw.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "base/winapi/d3dx_math.h"

namespace {

constexpr float kDegrees = 0.017453292f;
// Special bone kinds that carry head gear: drawn only in slow motion.
constexpr uint8_t kKindHead = 1;
constexpr uint8_t kKindNeck = 10;

PersonRecord* PersonOf(const PersonModelInstance& instance) {
  if (instance.Person) return instance.Person;
  const int p = instance.PersonIndex;
  // The index is checked against both the live count and the table size, because PersonCount alone
  // does not bound the array access.
  if (p < 0 || p >= PersonCount || p >= kPersonTableSize) return nullptr;
  return PersonTable[p];
}

ModelRecord* CurrentModelOf(const PersonModelInstance& instance) {
  if (instance.CurrentModel) return instance.CurrentModel;
  return GetModel(instance.CurrentModelIndex);
}

// The model index of the instance's current model (its draw state is kept
// by index), -1 when it has none.
int CurrentModelIndexOf(const PersonModelInstance& instance) {
  const ModelRecord* m = CurrentModelOf(instance);
  if (!m) return -1;
  // CurrentModel may point at a different record than CurrentModelIndex names. The index is used
  // only if it leads to the same record; otherwise the table is searched for the pointer.
  if (GetModel(instance.CurrentModelIndex) == m) return instance.CurrentModelIndex;
  for (uint32_t i = 0; i < ModelCount && i < uint32_t(kModelTableSize); ++i)
    if (ModelTable[i] == m) return int(i);
  return -1;
}

const float* BoneMatrixOf(const PersonModelInstance& instance, int bone) {
  // Each bone takes 16 floats, so bone 3 starts at float 48.
  if (!instance.BoneMatrices || bone < 0 || bone >= instance.MaxBones) return nullptr;
  return instance.BoneMatrices + size_t(bone) * 16;
}

}  // namespace

std::vector<int> AttachedModelBoneOrder(const ModelRecord& model, uint8_t holdState) {
  std::vector<int> order;
  const int count = int(model.BoneCount);
  order.reserve(size_t(count));
  int first = -1;
  if (holdState == kHoldInLeftHand) {
    // With 4 bones and the right hand at bone 2 the order is 2, 0, 1, 3. An index outside the
    // model becomes -1, which excludes nothing from the loop below, so no bone is lost or listed
    // twice.
    first = model.SpecialBones[kBoneRightHand];
    if (first >= 0 && first < count) order.push_back(first);
    else first = -1;
  }
  for (int b = 0; b < count; ++b)
    if (b != first) order.push_back(b);
  return order;
}

bool AttachedModelPlacement(const PersonModelInstance& instance, int bone, float out[16]) {
  const ModelRecord* m = CurrentModelOf(instance);
  const float* boneMatrix = BoneMatrixOf(instance, bone);
  if (!m || !boneMatrix || bone >= int(m->BoneCount) || size_t(bone) >= m->Bones.size()) return false;
  // The hand bones follow the model's weapon helper bones when it has them.
  int helper = -1;
  if (bone == m->SpecialBones[kBoneRightHand] && instance.WeaponBone != -1) helper = instance.WeaponBone;
  else if (bone == m->SpecialBones[kBoneLeftHand] && instance.LeftWeaponBone != -1) helper = instance.LeftWeaponBone;
  // A helper bone's matrix is taken as it is: neither the bone record's offset nor the tool
  // parameters apply. A helper outside the bone buffers fails the placement instead of falling
  // back to the hand bone.
  if (helper != -1) {
    const float* h = BoneMatrixOf(instance, helper);
    if (!h) return false;
    std::memcpy(out, h, 64);
    return true;
  }
  float r[3] = {0, 0, 0}, t[3] = {0, 0, 0};
  const int modelIndex = CurrentModelIndexOf(instance);
  const PersonRecord* person = PersonOf(instance);
  // GetAttachmentBone gives -1 when there is no attachment bone, which cannot match here because
  // the bone is already known to be 0 or more.
  if (person && modelIndex >= 0 && GetAttachmentBone(modelIndex) == bone)
    for (int k = 0; k < 3; ++k) {
      r[k] = person->ToolRotation[k];
      t[k] = person->ToolTranslation[k];
    }
  // The bone record's offset: translation, rotation in degrees, scale in percent.
  const float(*pose)[3] = m->Bones[size_t(bone)].pose;
  D3DXMATRIX rx, ry, rz, rot, scale, move, offset, placed;
  D3DXMatrixRotationX(&rx, (pose[1][0] + r[0]) * kDegrees);
  D3DXMatrixRotationY(&ry, (pose[1][1] + r[1]) * kDegrees);
  D3DXMatrixRotationZ(&rz, (pose[1][2] + r[2]) * kDegrees);
  D3DXMatrixMultiply(&rot, &rx, &ry);
  D3DXMatrixMultiply(&rot, &rot, &rz);
  D3DXMatrixScaling(&scale, pose[2][0] * 0.01f, pose[2][1] * 0.01f, pose[2][2] * 0.01f);
  D3DXMatrixTranslation(&move, pose[0][0] + t[0], pose[0][1] + t[1], pose[0][2] + t[2]);
  // With row vectors the offset is rotation, then scale, then translation, so the translation
  // itself is not scaled. Without rotation, a scale of 50 and a translation of 10 along x take a
  // point at x = 2 to 1 and then to 11; the bone matrix comes last.
  D3DXMatrixMultiply(&offset, &scale, &move);
  D3DXMatrixMultiply(&offset, &rot, &offset);
  D3DXMATRIX boneM;
  std::memcpy(&boneM, boneMatrix, 64);
  D3DXMatrixMultiply(&placed, &offset, &boneM);
  std::memcpy(out, &placed, 64);
  return true;
}

void DrawPersonAttachedModels(PersonModelInstance& instance) {
  if (instance.HideAttachedModels) return;
  ModelRecord* m = CurrentModelOf(instance);
  PersonRecord* person = PersonOf(instance);
  if (!m || !person || !instance.BoneMatrices) return;
  const int modelIndex = CurrentModelIndexOf(instance);
  // Attachments take over the light colour of the body they hang on.
  const uint32_t lightColor = modelIndex >= 0 ? ModelPassStateOf(modelIndex).LightColor : 0;
  const bool normalMapRequest = m->RequestedNormalMapped != 0;
  for (int b : AttachedModelBoneOrder(*m, person->WeaponHoldMode)) {
    if (b >= kPersonBoneSlots) break;
    const int x = person->BoneAttachedModels[b];
    if (x == -1) continue;
    ModelRecord* attached = GetModel(x);
    if (!attached || size_t(b) >= m->Bones.size()) continue;
    const uint8_t kind = m->Bones[size_t(b)].kind;
    if ((kind == kKindHead || kind == kKindNeck) && !cv::slowmo) continue;
    float placement[16];
    if (!AttachedModelPlacement(instance, b, placement)) continue;

    ModelPassState& s = ModelPassStateOf(x);
    std::memcpy(attached->ModelOrientation, placement, 64);
    // The placement already holds the translation in its fourth row. DrawModel multiplies the
    // orientation by a translation to Position, so anything but zero here would shift the model a
    // second time.
    for (float& p : attached->Position) p = 0.0f;
    s.Pose = ModelPoseInput();  // not attached, no yaw, no hidden parts, no object draw
    s.TopDown = 0;
    s.LightingOn = 1;
    s.CentreAtCamera = 0;
    s.PoseFromRagdoll = 0;
    s.HitFlashTime = 0;
    s.UseGivenPose = 0;
    s.LightColor = lightColor;
    s.ColorScale = 1;
    s.TintColor = 0;
    s.DrawMode = 0;
    s.NoSelfIllumVariant = 0;
    s.VsSkinning = attached->BoneCount > 1 && NewRendererSwitch ? 1 : 0;
    // Posed at frame 0 of its own animation, from a copy of the person's
    // second animation state.
    ModelAnimState state = person->SecondAnimState;
    state.Frame = 0.0f;
    s.Pose.current = s.Pose.target = &state;
    s.Pose.blendFrom = nullptr;
    const uint8_t normalMapped = attached->NormalMapped;
    // The flag sits in the shared model record, so it is cleared for this draw only and put back
    // right after it.
    if (!normalMapRequest || lightColor != 0) attached->NormalMapped = 0;
    DrawModel(x, 0, 0, 0);
    attached->NormalMapped = normalMapped;
    // Both pointers lead to the local state, which ends with this loop pass; left set, they would
    // dangle at the next draw of this model.
    s.Pose.current = s.Pose.target = nullptr;
    s.DrawMode = 0;
  }
}

#include "scene/persons/PersonDraw.h"

#include "persons/PersonMorphs.h"
#include "device/FrameClock.h"

#include <cmath>
#include <cstring>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "persons/models/ModelDraw.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "scene/persons/PersonsUpdate.h"
#include "physics/items/ToolTable.h"
#include "platform/d3d9/d3d9.h"
#include "effects/EffectPasses.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "scene/WorldDraw.h"
#include "effects/VisualEffects.h"
#include "device/TextureTables.h"
#include "scene/FixedFrame.h"
#include "scene/FixedCamera.h"
#include "device/DeviceObjects.h"

int32_t PersonFadeTexture = -1;
uint32_t PersonsDrawnCount = 0;

namespace {

IDirect3DDevice9* Device() { return RenderDevice.device; }

// The player's hero persons are drawn like every other person: the game
// camera looks at the hero from outside, and a hero left out would leave the
// player nobody to follow.
bool PersonDrawable(const PersonModelInstance& instance, int skip) {
  const PersonRecord* p = instance.Person;
  return skip == 0 && p && PersonIsActive(*p) && instance.Visible && instance.PoseReady && instance.HasBuffers();
}

// Gives the model the instance's published pose (bone world and skin
// matrices, which already hold the person's place); false when the model
// has more bones than the instance keeps.
bool TakePublishedPose(const PersonModelInstance& instance, ModelRecord& m) {
  const int count = int(m.BoneCount);
  if (count < 1 || count > instance.MaxBones) return false;
  m.Pose.BoneWorldMatrices.resize(size_t(count) * 16);
  m.Pose.SkinMatrixArray.resize(size_t(count) * 16);
  return instance.CopyPose(m.Pose.BoneWorldMatrices.data(), m.Pose.SkinMatrixArray.data(), count);
}

// Morphs move the model's vertex positions, which only processor skinning
// sees: a near, living person with an active morph that its model can show
// is skinned in software.
bool MorphsNeedProcessorSkinning(const PersonModelInstance& instance, const ModelRecord& m) {
  const PersonRecord& p = *instance.Person;
  if (!NewRendererSwitch || instance.CameraDistance >= 1000.0f || p.Dying) return false;
  for (int k = 0; k < 16 && k < kMorphSlotCount; ++k)
    if (p.MorphActive[k] && m.MorphTargets[k] && !m.MorphTargets[k]->vertices.empty()) return true;
  return false;
}

// The placement and pose of a model drawn for the person: no own world
// transform (the skin matrices carry it), the pose from the instance, and
// bounds that put the draw centre at the centre of the person's box.
void PlaceModelForPerson(const PersonModelInstance& instance, ModelRecord& m, ModelPassState& s) {
  const PersonRecord& p = *instance.Person;
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  std::memcpy(m.ModelOrientation, &identity, 64);
  for (int k = 0; k < 3; ++k) {
    m.Position[k] = 0.0f;
    m.Pose.BoundsMin[k] = p.VisibilityBox[k];
    m.Pose.BoundsMax[k] = p.VisibilityBox[k + 3];
  }
  s.UseGivenPose = 1;
  s.DrawMode = 0;
  s.Pose.ObjectDraw = 0;
  s.Pose.AttachedToModel = 0;
}

}  // namespace

void UpdateMuzzlePoint(PersonModelInstance& instance, const ModelRecord& m) {
  if (instance.PersonIndex == -1 || !instance.Person) return;
  PersonRecord& p = *instance.Person;
  const int32_t hand = p.WeaponHoldMode == 9 ? m.SpecialBones[kBoneLeftHand] : m.SpecialBones[kBoneRightHand];
  if (hand < 0 || hand >= kPersonBoneSlots || p.BoneAttachedModels[hand] == -1) return;
  std::memcpy(instance.MuzzlePosition, p.FallbackMuzzle, sizeof instance.MuzzlePosition);
  // The held weapon model W sits on the right-hand bone; its tool record C
  // gives the muzzle offset in the space of one of W's bones.
  const int32_t rightHand = m.SpecialBones[kBoneRightHand];
  if (rightHand < 0 || rightHand >= kPersonBoneSlots) return;
  const int32_t held = p.BoneAttachedModels[rightHand];
  if (held == 0 || held == -1) return;
  const ModelRecord* w = GetModel(held);
  const ToolRecord* c = p.handTool > 0 ? GetToolRecord(p.handTool) : nullptr;
  if (!w || !c || c->U8(ToolRecord::kFirearm) == 0) return;
  const size_t block = ToolRecord::kBlock1;
  const int32_t bone = c->I32(block + ToolRecord::kBlockMuzzleBone);
  if (bone < 0 || size_t(bone + 1) * 16 > w->Pose.BoneWorldMatrices.size()) return;
  D3DXMATRIX boneWorld, orientation;
  std::memcpy(&boneWorld, &w->Pose.BoneWorldMatrices[size_t(bone) * 16], 64);
  std::memcpy(&orientation, w->ModelOrientation, 64);
  D3DXMATRIX placement;
  D3DXMatrixMultiply(&placement, &boneWorld, &orientation);
  const D3DXVECTOR3 offset(c->F32(block + ToolRecord::kBlockMuzzleOffset),
                           c->F32(block + ToolRecord::kBlockMuzzleOffset + 4),
                           c->F32(block + ToolRecord::kBlockMuzzleOffset + 8));
  const D3DXVECTOR3 aim = offset + D3DXVECTOR3(c->F32(block + ToolRecord::kBlockAimOffset),
                                               c->F32(block + ToolRecord::kBlockAimOffset + 4),
                                               c->F32(block + ToolRecord::kBlockAimOffset + 8));
  // W's placement already carries the person's position, so it is not added
  // again (the muzzle would otherwise lie twice as far from the origin).
  D3DXVECTOR3 muzzle, reference;
  D3DXVec3TransformCoord(&muzzle, &offset, &placement);
  D3DXVec3TransformCoord(&reference, &aim, &placement);
  D3DXVECTOR3 direction = reference - muzzle;
  if (!(D3DXVec3Length(&direction) > 0.0f)) return;
  D3DXVec3Normalize(&direction, &direction);
  std::memcpy(instance.MuzzlePosition, &muzzle.x, sizeof instance.MuzzlePosition);
  std::memcpy(instance.MuzzleDirection, &direction.x, sizeof instance.MuzzleDirection);
}

void DrawPersons(int skip) {
  IDirect3DDevice9* d = Device();
  PersonsDrawnCount = 0;
  if (!d) return;
  const bool wire = cv::wire != 0;
  if (wire) d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  for (DWORD sampler : {3u, 4u}) {
    d->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  }
  if (NewRendererSwitch)
    d->SetRenderState(D3DRS_COLORWRITEENABLE,
                      D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
  for (PersonModelInstance* instance : PersonModelInstanceList) {
    if (!instance || !PersonDrawable(*instance, skip)) continue;
    // The person's face morphs go onto the shared model for its draw in
    // the main pass; the base positions are written back afterwards.
    ModelRecord* shared = MainPassFlag && instance->Person ? GetModel(instance->CurrentModelIndex) : nullptr;
    if (shared) UpdatePersonMorphs(*instance->Person, *shared, FrameFactor.load(), float(SceneClock.load()));
    ModelPassStateOf(instance->CurrentModelIndex).TwoPass = 1;
    DrawPersonInstance(*instance);
    if (shared) RestoreModelMorphBase(*instance->Person, *shared);
    ++PersonsDrawnCount;
  }
  if (MainPassFlag)
    for (PersonModelInstance* instance : PersonModelInstanceList)
      if (instance && PersonDrawable(*instance, skip)) DrawPersonAttachedModels(*instance);
  if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
  if (wire) d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

void DrawPersonInstance(PersonModelInstance& instance) {
  if (!instance.Person || !instance.HasBuffers()) return;
  PersonRecord& p = *instance.Person;
  // 1. A multi-part person draws its composed mesh.
  if (instance.HasParts)
    for (int32_t part : instance.PartModels)
      if (part != -1) {
        instance.CurrentModelIndex = part;
        instance.CurrentModel = GetModel(part);
        break;
      }
  const int32_t model = instance.CurrentModelIndex;
  ModelRecord* m = GetModel(model);
  if (!m || m->BoneCount == 0) return;
  instance.CurrentModel = m;
  ModelPassState& s = ModelPassStateOf(model);

  // 2. Fade: the overlay texture's level as self-illumination.
  const uint8_t savedSelfIllumOn = s.SelfIllumOn;
  if (p.FadeState != 0 && PersonFadeTexture != -1) {
    s.SelfIllumOn = 1;
    if (p.FadeState == 2) {
      s.SelfIllumLevel = 255;
    } else {
      const float t = p.FadeDuration > 0.0f ? float(SceneClock.load() - p.FadeStart) / p.FadeDuration : 1.0f;
      s.SelfIllumLevel = uint8_t(std::fmax(0.0f, std::fmin(255.0f, t * 255.0f)));
    }
  }
  // 3. The person's draw state.
  s.TwoPass = 1;
  m->MaterialId = p.MaterialId;
  s.OutlineWidth = p.OutlineWidth;
  s.OutlineFlag = p.OutlineFlag;
  s.OutlineColor = p.OutlineColor;
  if (instance.CameraDistance < cv::person_bump_dist && p.FadeState == 0) {
    s.NoSpecular = 0;
    m->NormalMapped = p.ModelOptions[1];
  } else {
    m->NormalMapped = 0;
    s.NoSpecular = 1;
  }
  s.CentreAtCamera = 0;
  s.LightingOn = 0;
  s.OwnerPerson = instance.PersonIndex;
  s.KeepSkinnedCopy = 0;
  PlaceModelForPerson(instance, *m, s);
  // 5. Burning away.
  s.Burning = instance.Burning;
  m->BurnClip = instance.BurnValue;
  // 6. The top-down pass of big skeletons (main view only).
  s.TopDown = MainPassFlag && m->BoneCount > 30 ? 1 : 0;

  // 4, 7. Skinning choice and the draw.
  const uint8_t savedHwSkin = cv::hwskin;
  if (m->BoneCount > 1 && MorphsNeedProcessorSkinning(instance, *m)) cv::hwskin = 0;
  DrawPersonModelAndParts(instance);
  cv::hwskin = savedHwSkin;

  // 9. The shared model's state back for the next person.
  s.UseGivenPose = 0;
  s.SelfIllumOn = savedSelfIllumOn;
  s.KeepSkinnedCopy = 0;
  // 10.
  UpdateMuzzlePoint(instance, *m);
}

void DrawPersonModelAndParts(PersonModelInstance& instance) {
  const int32_t model = instance.CurrentModelIndex;
  ModelRecord* m = GetModel(model);
  if (!m || !instance.Person) return;
  ModelPassState& s = ModelPassStateOf(model);
  if (!TakePublishedPose(instance, *m)) return;
  DrawModel(model, 0, 0, 0);
  std::memcpy(instance.WorldMatrix, &s.ModelWorld, 64);
  std::memcpy(instance.Person->WorldMatrix, &s.ModelWorld, 64);
  if (!instance.HasParts) return;
  // The parts share the person's bones: each is drawn with the same pose.
  for (int32_t part : instance.PartModels) {
    if (part == -1 || part == model) continue;
    ModelRecord* pm = GetModel(part);
    if (!pm || pm->BoneCount != m->BoneCount) continue;
    ModelPassState& ps = ModelPassStateOf(part);
    if (!TakePublishedPose(instance, *pm)) continue;
    PlaceModelForPerson(instance, *pm, ps);
    ps.TwoPass = s.TwoPass;
    ps.Burning = s.Burning;
    pm->BurnClip = m->BurnClip;
    pm->NormalMapped = m->NormalMapped;
    ps.NoSpecular = s.NoSpecular;
    ps.OwnerPerson = s.OwnerPerson;
    DrawModel(part, 0, 0, 0);
    ps.UseGivenPose = 0;
  }
}

#include "scene/persons/PersonsUpdate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/ConsoleVars.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonAim.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "persons/animation/SkeletonAnimator.h"
#include "effects/PersonWoundDecals.h"
#include "device/FrameClock.h"
#include "device/ViewFrustum.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "effects/VisualEffects.h"
#include "device/TextureTables.h"
#include "scene/FixedCamera.h"
#include "device/DeviceObjects.h"

namespace {

// The scripted bone-scale step: mode 1 grows towards the maximum, any other
// mode shrinks towards the minimum; the animation stays at the bound.
void StepBoneScale(PersonModelInstance& instance, float frameTicks) {
  const float step = instance.BoneScaleSpeed * frameTicks;
  for (int k = 0; k < 3; ++k) {
    if (instance.BoneScaleMode == 1)
      instance.BoneScale[k] = std::min(instance.BoneScale[k] + step, instance.BoneScaleMax[k]);
    else
      instance.BoneScale[k] = std::max(instance.BoneScale[k] - step, instance.BoneScaleMin[k]);
  }
}

// A hero person stands in its model's bind pose: the player's entity has no
// animation of its own, so nothing else poses it. The bones are placed as the
// animation places everyone else's (turned about the vertical by the heading,
// moved to the person's position) and the visibility box follows them.
void PoseStandingPerson(PersonModelInstance& instance, PersonRecord& p) {
  const ModelRecord* m = GetModel(p.modelIndex);
  if (!m || !instance.HasBuffers()) return;
  const size_t count = std::min({size_t(m->BoneCount), m->Bones.size(), size_t(std::max(0, instance.MaxBones))});
  if (count == 0) return;
  D3DXMATRIX turn, move, place;
  D3DXMatrixRotationY(&turn, p.heading);
  D3DXMatrixTranslation(&move, p.position[0], p.position[1], p.position[2]);
  D3DXMatrixMultiply(&place, &turn, &move);
  thread_local std::vector<D3DXMATRIX> world;
  thread_local std::vector<uint8_t> done;
  thread_local std::vector<size_t> chain;
  thread_local std::vector<float> bones, skins;
  world.resize(count);
  done.assign(count, 0);
  // A bone's bind matrix is relative to its parent: each bone's chain of
  // parents not placed yet is placed from the top down, whatever the order
  // of the bones (a parent outside the skeleton, or a loop, ends a chain).
  for (size_t i = 0; i < count; ++i) {
    chain.clear();
    for (size_t b = i; b < count && !done[b] && chain.size() < count;) {
      chain.push_back(b);
      const int32_t parent = m->Bones[b].parent;
      b = parent >= 0 ? size_t(parent) : count;
    }
    for (auto k = chain.rbegin(); k != chain.rend(); ++k) {
      if (done[*k]) continue;
      const int32_t parent = m->Bones[*k].parent;
      const bool placedParent = parent >= 0 && size_t(parent) < count && done[size_t(parent)];
      D3DXMatrixMultiply(&world[*k], reinterpret_cast<const D3DXMATRIX*>(m->Bones[*k].bind),
                         placedParent ? &world[size_t(parent)] : &place);
      done[*k] = 1;
    }
  }
  bones.resize(count * 16);
  skins.resize(count * 16);
  BoneBounds box;
  for (size_t i = 0; i < count; ++i) {
    D3DXMATRIX skin;
    D3DXMatrixMultiply(&skin, reinterpret_cast<const D3DXMATRIX*>(m->Bones[i].skinOffset), &world[i]);
    std::memcpy(&bones[i * 16], &world[i], 64);
    std::memcpy(&skins[i * 16], &skin, 64);
    box.Add(world[i], i, m);
  }
  if (!instance.PublishPose(bones.data(), skins.data(), int(count))) return;
  box.Finish(p.VisibilityBox, p.VisibilityBox + 3);
}

}  // namespace


int PersonLodForDistance(float distance, int lodCount) {
  if (lodCount <= 1 || !(distance > 0.0f)) return 0;
  const float steps = distance * 0.001333333f;
  if (steps >= float(lodCount - 1)) return lodCount - 1;
  return int(steps);
}

void UpdatePersons() {
  for (PersonModelInstance* instance : PersonModelInstanceList) {
    if (!instance) continue;
    instance->Visible = 0;
    PersonRecord* p = instance->Person;
    instance->AdvanceFreeAnimation(FrameTime.load());
    if (!p || !PersonIsActive(*p)) continue;
    if (MainPassFlag && instance->ScaledBone != -1 && instance->BoneScaleMode != 0)
      StepBoneScale(*instance, FrameFactor.load());
    if (p->IsPlayer) PoseStandingPerson(*instance, *p);
    const float* box = p->VisibilityBox;
    const D3DXVECTOR3 lo(box[0], box[1], box[2]), hi(box[3], box[4], box[5]);
    instance->Visible = FrameViewFrustum.IsBoxVisible(hi, lo) != 0 ? 1 : 0;
    UpdatePersonAim(*p);
    p->CurrentLod = 0;
    const float dx = CameraState.eye[0] - p->position[0], dy = CameraState.eye[1] - p->position[1],
                dz = CameraState.eye[2] - p->position[2];
    instance->CameraDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
    int32_t model = p->modelIndex;
    if (cv::lod && p->LodCount > 1) {
      const int lod = PersonLodForDistance(instance->CameraDistance, std::min(p->LodCount, kPersonLodSlots));
      // A missing level-of-detail model keeps the base model.
      if (p->LodModels[lod] >= 0) {
        p->CurrentLod = lod;
        model = p->LodModels[lod];
      }
    }
    instance->CurrentModelIndex = model;
    instance->CurrentModel = GetModel(model);
  }
}

void ApplyPendingPersonDecals() {
  for (PersonModelInstance* instance : PersonModelInstanceList) {
    if (!instance || !instance->Visible) continue;
    PersonRecord* p = instance->Person;
    if (!p || !PersonIsActive(*p) || p->IsPlayer || !p->DecalPending) continue;
    p->DecalPending = 0;
    AddPersonWoundDecal(instance->PersonIndex, p->DecalPendingValue);
  }
}

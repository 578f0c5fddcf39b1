#include "persons/PersonsUpdate.h"

#include <algorithm>
#include <cmath>

#include "core/ConsoleVars.h"
#include "persons/ModelTable.h"
#include "persons/PersonAim.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "render/PersonWoundDecals.h"
#include "render/FrameClock.h"
#include "render/ViewFrustum.h"
#include "render/CameraState.h"
#include "render/WorldDraw.h"
#include "render/VisualEffects.h"
#include "render/TextureTables.h"
#include "render/FixedCamera.h"
#include "render/DeviceObjects.h"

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

}  // namespace

bool PersonIsActive(const PersonRecord& p) {
  // Scene block bytes: +128 enabled, +164 drawn, +328 left out of the level
  // (the dead flag). The die behaviour sets that flag too, but a person it
  // is killing stays in view: its body falls as a ragdoll or plays its
  // death, which would otherwise vanish at the moment of death.
  return p.sceneByte128 && p.sceneByte164 && p.inUse && (!p.dead || p.Dying);
}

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
    if (!p || !PersonIsActive(*p)) continue;
    if (MainPassFlag && instance->ScaledBone != -1 && instance->BoneScaleMode != 0)
      StepBoneScale(*instance, FrameFactor.load());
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

/*
 * Pings drive the head brain: it picks an entity, finds the point of that entity's head and gives
 * it to the look-at of the owner's blender, or clears the look-at. The choice puts the perception
 * target first; otherwise two timers alternate between looking at a random neighbour and a pause.
 * The light brain works from Update instead, averages light samples round the owner and writes the
 * result to the RPG ability. Both need an owner and do nothing without one.
 */
#include "Entity/Brain/HeadLightBrains.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Ability/MoverAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Brain/BrainRequests.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "LUA/Control/EntityList.h"
#include "core/ConsoleVars.h"
#include "core/MathUtilRandom.h"
#include "core/XmlTree.h"
#include "persons/AnimationMapping.h"
#include "persons/PersonTable.h"
#include "persons/SkeletonAnimator.h"
#include "render/WorldLights.h"
#include "world/LevelText.h"

namespace {

// The first pause after creation, whatever the description says.
constexpr float kFirstPause = 2.0f;
constexpr float kLightSampleOffset = 25.0f;
constexpr float kLightSampleRadius = 25.0f;

// A description time in seconds: a number not below 0, else the preset.
float TimeAttribute(const XmlNode* element, const char* name, float preset) {
  // NaN fails the comparison too, so it gives the preset like a missing or negative value.
  float value = preset;
  return brains::ReadNumber(element, name, value) && value >= 0.0f ? value : preset;
}

BoneLookAt* HeadLookAtOf(CAnimationAb* animation) {
  BasicBlender* blender = animation ? animation->Blender() : nullptr;
  return blender ? &blender->headLookAt : nullptr;
}

}  // namespace

CHeadBrain::CHeadBrain(const XmlNode* element) {
  brainType = kBrainTypeHead;
  className = "CHeadBrain";
  for (CAlarmTimer* t : {&viewTimer, &ignoreTimer}) {
    t->running = true;
    t->autoCheck = true;
    t->autoRestart = false;
  }
  // The description's ignore time does not touch this first pause; it counts from the end of the
  // first look onwards.
  ignoreTimer.Start(kFirstPause);
  viewTime = TimeAttribute(element, "view_time", viewTime);
  ignoreTime = TimeAttribute(element, "ignore_time", ignoreTime);
}

bool CHeadBrain::OnEvent(CEvent& event) {
  if (event.type != kEventPing || !owner || !cv::ai) return false;
  if (PersonRagdollActive(owner->GetID()) == 2) return false;
  auto* animation = owner->Ability<CAnimationAb>(kAnimationSlot);
  if (!owner->Ability<CPerceptionAb>(kPerceptionSlot) || !animation) return false;
  BoneLookAt* look = HeadLookAtOf(animation);
  if (!look) return false;
  // The returns above leave the look-at as it was; from here on, having no one to look at clears
  // it.
  CEntity* target = ChooseLookTarget();
  if (!target) {
    look->ClearTarget();
    return false;
  }
  const AnimationMappingEntry* entry = animation->CurrentEntry();
  // An animation can forbid the head look. The chosen person and its timer stay, so the look
  // resumes if a later animation allows it in time.
  if (entry && !entry->headLookAt) {
    look->ClearTarget();
    return false;
  }
  if (target->IsPlayer()) {
    if (const auto* mover = target->Ability<CMoverPostUpdateAb>(kMoverPostUpdateSlot))
      look->SetTarget(mover->GetHeadPosition());
    return false;
  }
  auto* other = target->Ability<CAnimationAb>(kAnimationSlot);
  SkeletonAnimator* skeleton = other && other->Blender() ? other->Blender()->Current() : nullptr;
  if (!skeleton) return false;  // the look-at stays as it was
  if (const AnimationBone* head = skeleton->GetBoneByName("Bip01 Head"))
    look->SetTarget(D3DXVECTOR3(head->world._41, head->world._42, head->world._43));
  else
    look->ClearTarget();
  return false;
}

CEntity* CHeadBrain::ChooseLookTarget() {
  auto* perception = owner ? owner->Ability<CPerceptionAb>(kPerceptionSlot) : nullptr;
  if (!perception) return nullptr;
  if (CEntity* target = perception->GetTarget()) return target;
  if (lookTarget) {
    // With the default times, a person chosen at 0 s is kept until 5 s and then dropped; the pause
    // runs to 7 s, and the search after it picks again.
    if (!viewTimer.IsExpired()) return lookTarget;
    lookTarget = nullptr;
    ignoreTimer.Start(ignoreTime);
  }
  if (!ignoreTimer.IsExpired()) return nullptr;
  const EntityList* list = owner->GetList();
  if (!list || !owner->Ability<CRpgAb>(kRpgSlot)) return nullptr;
  const FrustumVolume& view = perception->ViewVolume();
  // Without a far distance there is no view volume to test, and reach alone decides.
  const bool hasView = view.FarDistance > 0.0f;
  const D3DXVECTOR3& at = owner->GetPosition();
  std::vector<CEntity*> near;
  for (unsigned i = 0; i < list->GetActiveCount(); ++i) {
    CEntity* e = list->GetActive(i);
    if (!e || e == owner || !e->Ability<CRpgAb>(kRpgSlot)) continue;
    const D3DXVECTOR3 d = e->GetPosition() - at;
    if (D3DXVec3Length(&d) > kReach) continue;
    if (hasView && !view.ContainsPoint(e->GetPosition())) continue;
    near.push_back(e);
  }
  // No one near: the pause stays over, so the search repeats on every ping.
  if (near.empty()) return nullptr;
  // The list is not empty here, so the modulo never divides by zero.
  lookTarget = near[size_t(EngineRand()) % near.size()];
  viewTimer.Start(viewTime);
  return lookTarget;
}

void CHeadBrain::Serialize(EntityArchive& ar) {
  CBrain::Serialize(ar);
  ar.Float(unused);
  ar.Float(viewTime);
  ar.Float(ignoreTime);
  if (ar.Loading() && !(std::isfinite(viewTime) && std::isfinite(ignoreTime)))
    ar.Refuse("head brain times are not numbers");
}

float CLightBrain::LightLevelAround(const D3DXVECTOR3& p) {
  // The samples are the corners of a cube with a side of 50 units. A sum of 4 gives a mean of 0.5;
  // with a multiplier of 1.5 and an addend of 0.1 the level is 0.85, while a sum of 8 gives 1.6
  // and is cut to 1.
  float sum = 0.0f;
  for (float dx : {-kLightSampleOffset, kLightSampleOffset})
    for (float dy : {-kLightSampleOffset, kLightSampleOffset})
      for (float dz : {-kLightSampleOffset, kLightSampleOffset}) {
        const float sample[3] = {p.x + dx, p.y + dy, p.z + dz};
        sum += LightLevelAt(sample, kLightSampleRadius);
      }
  const float value = sum * 0.125f * LevelSettings.lightMult + LevelSettings.lightAdd;
  return value > 1.0f ? 1.0f : value;
}

void CLightBrain::Update() {
  if (!owner) return;
  const PersonRecord* person = owner->GetPersRecord();
  // The person record's position comes first; the entity's own serves when there is no record.
  const D3DXVECTOR3 p = person ? D3DXVECTOR3(person->position[0], person->position[1], person->position[2])
                               : owner->GetPosition();
  const float value = LightLevelAround(p);
  if (auto* rpg = owner->Ability<CRpgAb>(kRpgSlot)) rpg->SetLightLevel(value);
}

void RegisterHeadLightBrains() {
  GetBrainFactory().Register("Head", [](const XmlNode* element) -> CBrain* { return new CHeadBrain(element); });
  GetBrainFactory().Register("Light", [](const XmlNode*) -> CBrain* { return new CLightBrain(); });
}

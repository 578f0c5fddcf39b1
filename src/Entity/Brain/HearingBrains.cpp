/*
 * Four brains answer events, and their return value tells whether the event is used up. Noises and
 * alarms are filtered by group, senses, battle and hearing before a Check or Search is requested.
 * A hit makes the wander brain post an alarm to the queue, which comes back into the same OnEvent
 * of other entities at a later dispatch. The suffer and teeth brains react to a hit on their owner
 * and let the event go on.
 */
#include "Entity/Brain/HearingBrains.h"

#include <algorithm>

#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Brain/BrainRequests.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "Entity/Misc/AnimationHelper/AnimationHelper.h"
#include "LUA/Control/EntityList.h"
#include "LUA/LogMgr.h"
#include "Boxes/PhysicParticles.h"
#include "Entity/EntitySaveArchive.h"
#include "core/MathUtilRandom.h"
#include "core/XmlTree.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "persons/Skeleton.h"

namespace {

using brains::HasSenses;

CEntity* Sender(const CBrain& brain, const CEvent& event) { return brains::EntityOf(brain.owner, event.sender); }

void SearchAroundItself(CEntity* owner) {
  const D3DXVECTOR3& at = owner->GetPosition();
  const float point[3] = {at.x, at.y, at.z};
  brains::RequestAt(owner, "Search", point);
}

}  // namespace

bool CUnDangerousSoundBrain::OnEvent(CEvent& event) {
  if (event.type != kEventSound || !owner) return false;
  const CEntity* sender = Sender(*this, event);
  // A noise without a known sender counts as foreign. Noises of the own group are left to the
  // other brains.
  if (sender && sender->hostilityGroup == owner->hostilityGroup) return false;
  if (!HasSenses(owner)) return false;
  const auto* ability = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  const int active = brains::ActiveType(ability);
  if (active == kBehaviorTypeBattle) return false;
  const auto& source = static_cast<CSoundEvent&>(event).source;
  // A noise out of earshot is used up as well, so it does not go on to the other brains.
  if (!brains::Hears(owner, source.position, source.radius)) return true;
  brains::Say(owner, "UNDANGEROUS");
  brains::RequestAt(owner, active == kBehaviorTypeSearch ? "Search" : "Check", source.position);
  return true;
}

bool CWanderBrain::OnEvent(CEvent& event) {
  if (!owner) return false;
  auto* ability = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  if (ability && ability->locked && ability->passEvents) return false;
  if (event.type == kEventDamage) {
    if (!ability || brains::ActiveType(ability) == kBehaviorTypeBattle) return false;
    SearchAroundItself(owner);
    ENGINE_LOG(2, "entity %s (%d) raises the alarm", owner->GetName().c_str(), owner->GetID());
    // The target stays -1, so the alarm is a broadcast and can reach its sender too, where the
    // group test ends it. The queue owns it after Post.
    auto* alarm = new CWanderEvent();
    alarm->sender = owner->GetID();
    alarm->SetRadius(kWanderAlarmRadius);
    GetEventQueue()->Post(alarm);
    return false;
  }
  if (event.type != kEventWander) return false;
  // Answering an alarm posts nothing, so alarms cannot echo between persons.
  if (!HasSenses(owner) || brains::ActiveType(ability) == kBehaviorTypeBattle) return true;
  const CEntity* sender = Sender(*this, event);
  if (sender && sender->hostilityGroup == owner->hostilityGroup) return false;
  // An alarm without a known sender has no place to measure from, so it is answered at any
  // distance.
  if (sender) {
    const D3DXVECTOR3& at = sender->GetPosition();
    const float from[3] = {at.x, at.y, at.z};
    if (!brains::Hears(owner, from, static_cast<CWanderEvent&>(event).radius)) return true;
  }
  SearchAroundItself(owner);
  return true;
}

CSufferBrain::CSufferBrain() {
  brainType = kBrainTypeSuffer;
  className = "CSufferBrain";
  fade.autoCheck = true;
  fade.autoRestart = true;
  fade.running = true;
}

bool CSufferBrain::OnEvent(CEvent& event) {
  if (event.type != kEventSuffer || !owner) return false;
  const auto& desc = static_cast<CSufferEvent&>(event).desc;
  if (desc.reaction != 1) return false;
  const PersonRecord* person = owner->GetPersRecord();
  if (person && person->dead) return false;
  const CAnimationHelper* helper = GetAnimationHelper();
  if (!helper || !helper->GetSufferFrameAnimation(owner, desc.melee)) return false;
  active = true;
  // Each further hit that gets here starts the fade again at full length.
  fade.Start(0.2f);
  return false;
}

void CSufferBrain::Update() {
  fade.Update();
  // Falls from 1 to 0 over the fade; a zero duration gives 0 instead of a division by zero. At
  // 0.05 s of 0.2 s it is 0.75, which makes the weight 0.375.
  const float remaining =
      fade.duration > 0.0f ? std::clamp((fade.duration - fade.elapsed) / fade.duration, 0.0f, 1.0f) : 0.0f;
  if (!active) return;
  weight = remaining * 0.5f;
  if (1.0f - remaining > 0.999f) {
    weight = 0.0f;
    active = false;
  }
}

CTeethBrain::CTeethBrain(const XmlNode* element) : CTeethBrain() {
  if (!element) return;
  if (const XmlAttribute* a = element->FindAttribute("parts")) parts = a->GetValue();
  // This attribute also moves the bone whose hits the brain reacts to; without it that stays the
  // head and nothing is knocked off.
  if (const XmlAttribute* a = element->FindAttribute("remove_tool")) {
    boneName = a->GetValue();
    removeTool = true;
  }
}

bool CTeethBrain::OnEvent(CEvent& event) {
  if (event.type != kEventDamage || !owner) return false;
  PersonRecord* person = owner->GetPersRecord();
  const int bone = person ? FindBoneIndex(boneName.c_str(), person->modelIndex) : -1;
  if (bone != static_cast<CDamageEvent&>(event).desc.bone || done) return false;
  // Rolls of 5 to 9 end it, 0 to 4 go on: about half the hits. The roll also holds back the
  // removal below.
  if (EngineRand() % 10 > 4) return false;
  const PersonModelInstance* instance = person ? person->ModelInstance : nullptr;
  if (!instance) return false;
  D3DXMATRIX m;
  instance->GetBoneMatrix(boneName.c_str(), m);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  // An identity matrix counts as no bone pose; going on would emit the parts at the world origin.
  if (m == identity) return false;
  D3DXVECTOR3 axis(m._11, m._12, m._13);
  D3DXVec3Normalize(&axis, &axis);
  const float at[3] = {m._41, m._42, m._43};
  const float direction[3] = {axis.x, axis.y, axis.z};
  if (RigidEmittersFactory* emitters = GetRigidEmittersFactory()) emitters->CreateEmitter(parts, at, direction);
  if (!removeTool) return false;
  // From now on the test of done turns away later hits, parts included. Without remove_tool it is
  // not set here, and parts can come again with later hits.
  done = true;
  if (bone >= 0 && bone < kPersonBoneSlots) person->BoneAttachedModels[bone] = -1;
  if (boneName == "Bip01 Head") person->HeadBone = -1;
  return false;
}

void CTeethBrain::Serialize(EntityArchive& ar) {
  CBrain::Serialize(ar);
  ar.Bool(removeTool);
  ar.Text(boneName);
  ar.Text(parts);
  ar.Bool(done);
}

void RegisterHearingBrains() {
  GetBrainFactory().Register("UnDangerousSound", [](const XmlNode*) -> CBrain* { return new CUnDangerousSoundBrain(); });
  GetBrainFactory().Register("Wander", [](const XmlNode*) -> CBrain* { return new CWanderBrain(); });
  GetBrainFactory().Register("Suffer", [](const XmlNode*) -> CBrain* { return new CSufferBrain(); });
  GetBrainFactory().Register("Teeth", [](const XmlNode* element) -> CBrain* { return new CTeethBrain(element); });
}

// Script functions on the reactive side of the AI: perception targets,
// brains, the door and slot brains, noises the AI hears as the player's,
// turrets on level objects and groups of waypoint nodes.
#include "entity/abilities/BrainAb.h"
#include "entity/abilities/PerceptionAb.h"
#include "entity/brains/Brain.h"
#include "entity/brains/DoorSlotBrains.h"
#include "entity/brains/EventQueue.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "entity/scriptapi/EntityScriptInternal.h"
#include "entity/control/EntityList.h"
#include "scripts/heroScriptSystem.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace entityscript {

namespace {

constexpr int kQuestionEnableSlot = 10;

CBrain* BrainOf(CEntity* entity, int type) {
  CEntity* e = Usable(entity);
  CBrainAb* ab = e ? e->Ability<CBrainAb>(kBrainSlot) : nullptr;
  return ab ? ab->GetBrain(type) : nullptr;
}

// A noise of the player at the point, posted to the event queue.
void PostPlayerNoise(CSoundEvent* noise, const float position[3], float radius) {
  CEntity* player = GetEntityPlayer();
  if (!player) {
    delete noise;
    return;
  }
  noise->sender = player->GetID();
  noise->target = -1;
  noise->SetSource(position, radius);
  GetEventQueue()->Post(noise);
}

}  // namespace

void BrainTarget(CEntity* entity, CEntity* target) {
  CEntity* e = Usable(entity);
  if (CPerceptionAb* ab = e ? e->Ability<CPerceptionAb>(kPerceptionSlot) : nullptr) ab->SetTarget(Usable(target));
}

void EntityRemoveBrain(CEntity* entity, int32_t type) {
  CEntity* e = Usable(entity);
  if (CBrainAb* ab = e ? e->Ability<CBrainAb>(kBrainSlot) : nullptr) ab->RemoveBrains(type);
}

// A brain of the type is one of the class only when it was made as one (a
// loaded save can hold a base brain carrying any type number).
void SetDoorLockByPerson(CEntity* door, int32_t person) {
  if (auto* brain = dynamic_cast<CDoorBrain*>(BrainOf(door, kBrainTypeDoor))) brain->SetLockPerson(person);
}

void SetSlotTexture(CEntity* entity, const std::string& slot, const std::string& texture, int32_t part) {
  if (auto* brain = dynamic_cast<CSlotBrain*>(BrainOf(entity, kBrainTypeSlot)))
    brain->SetSlotTexture(slot, texture, part);
}

void EnableSlot(CEntity* entity, const std::string& slot, bool on) {
  CEntity* e = Usable(entity);
  if (!e) return;
  CEntity* first = GetEntityByID(0);
  CQuestionEvent question;
  question.sender = first ? first->GetID() : -1;
  question.target = e->GetID();
  question.record.question = kQuestionEnableSlot;
  question.record.answerText = slot;
  question.record.state = on ? 1 : 0;
  e->SendEvent(question);
}

void PlayerDangerousEvent(float radius) {
  CEntity* player = GetEntityPlayer();
  if (!player) return;
  const D3DXVECTOR3& p = player->GetPosition();
  const float at[3] = {p.x, p.y, p.z};
  PostPlayerNoise(new CDangerousEvent(), at, radius);
}

void PlayerUnDangerousEvent(const Vec3& point, float radius) {
  if (!GetEntityPlayer()) return;
  const float at[3] = {point.x, point.y, point.z};
  PostPlayerNoise(new CSoundEvent(), at, radius);
}

void CreateTurretForNak(uint32_t object, const std::string& descFile, const std::string& bone) {
  EntityList* list = ScriptEntityList();
  // The object number comes from a script: a row outside the level object table mounts nothing.
  if (!list || object >= NakModels.count || object >= NakModels.rows.size()) return;
  if (ObjectBehaviorList* turrets = list->GetObjectBehaviors())
    turrets->AddTurret(int(object), descFile.c_str(), bone.c_str());
}

void WaypointsEnable(int32_t group, bool on) { ::WaypointsEnable(group, on); }

}  // namespace entityscript

/*
 * Gives brains a shared way to look up the owner's abilities and to act on it, by posting a phrase
 * or handing it a new behaviour. RequestAt and RequestAgainst each fill one field of a request and
 * pass it to Request, where the behaviour is built.
 */
#include "Entity/Brain/BrainRequests.h"

#include <cmath>
#include <cstdlib>

#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/Behavior.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "LUA/Control/EntityList.h"
#include "core/XmlTree.h"

namespace brains {

CEntity* EntityOf(const CEntity* owner, int id) {
  const EntityList* list = owner ? owner->GetList() : nullptr;
  return list ? list->GetByID(id) : nullptr;
}

// The owner must not be null here, nor in Hears and Say.
bool HasSenses(CEntity* owner) {
  return owner->Ability<CBehaviorAb>(kBehaviorSlot) && owner->Ability<CPerceptionAb>(kPerceptionSlot) &&
         owner->Ability<CRpgAb>(kRpgSlot);
}

CBehavior* ActiveBehavior(const CBehaviorAb* ability) {
  if (!ability) return nullptr;
  return ability->GetCurrent() ? ability->GetCurrent() : ability->GetDefault();
}

int ActiveType(const CBehaviorAb* ability) {
  const CBehavior* b = ActiveBehavior(ability);
  return b ? b->typeId : -1;
}

// Unlike ActiveType, this ignores the default behaviour: when there is only a default one, the
// answer is -1.
int CurrentType(const CBehaviorAb* ability) {
  const CBehavior* b = ability ? ability->GetCurrent() : nullptr;
  return b ? b->typeId : -1;
}

float HearingRange(CEntity* owner) {
  const auto* perception = owner ? owner->Ability<CPerceptionAb>(kPerceptionSlot) : nullptr;
  const auto* rpg = owner ? owner->Ability<CRpgAb>(kRpgSlot) : nullptr;
  if (!perception || !rpg) return 0.0f;
  return perception->GetViewParams(rpg->GetWeaponName()).hear;
}

bool Hears(CEntity* owner, const float point[3], float radius) {
  const D3DXVECTOR3& at = owner->GetPosition();
  const float position[3] = {at.x, at.y, at.z};
  return IsInHearingRange(point, radius, position, HearingRange(owner));
}

void Say(CEntity* owner, const char* phrase) {
  EventSoundDesc desc;
  desc.name = phrase;
  auto* event = new CSpeakerEvent();
  event->SetPhrase(desc);
  event->sender = event->target = owner->GetID();
  // The event goes to the queue by pointer and is not freed here.
  GetEventQueue()->Post(event);
}

bool Request(CEntity* owner, const char* name, const BehaviorRequest& request) {
  auto* ability = owner ? owner->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr;
  if (!ability) return false;
  // The ability is checked first, so no behaviour is built without a taker.
  CBehavior* made = MakeRequestedBehavior(name, request);
  if (!made) return false;
  ability->SetBehavior(made);
  return true;
}

bool RequestAt(CEntity* owner, const char* name, const float point[3]) {
  BehaviorRequest request;
  request.point = D3DXVECTOR3(point[0], point[1], point[2]);
  return Request(owner, name, request);
}

bool RequestAgainst(CEntity* owner, const char* name, CEntity* target) {
  BehaviorRequest request;
  request.target = target;
  return Request(owner, name, request);
}

bool ReadNumber(const XmlNode* node, const char* name, float& out) {
  const XmlAttribute* a = node ? node->FindAttribute(name) : nullptr;
  if (!a) return false;
  const char* text = a->GetValue().c_str();
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  // "12 m" reads as 12, because strtof stops at the first character that does not fit. "abc"
  // leaves end at the start, and "inf" or an overflow such as "1e99" is not finite, so these give
  // false.
  if (end == text || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace brains

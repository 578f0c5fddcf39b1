/*
 * Turns damage events into changes of armour, health and stamina, and a lethal result into a death
 * request. Damage is only collected when it arrives; the next update applies it in order of
 * arrival and, on death, posts a cry and the request to the event queue. The die brain takes that
 * request and switches the entity to the die behaviour.
 */
#include "entity/brains/DamageBrain.h"

#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/Behavior.h"
#include "entity/behaviours/DieBehavior.h"
#include "entity/Entity.h"
#include "entity/EntitySaveArchive.h"
#include "core/StepTime.h"
#include "entity/control/EntityList.h"
#include "base/log/LogMgr.h"
#include "core/ConsoleVars.h"

namespace {
constexpr int kRpgStamina = 78, kRpgArmor = 80;

// Callers must rule out a null victim. The cry is posted before the request.
void PostDeath(CEntity* victim, CEntity* killer, const CDeathRequestEvent::TDesc& descs) {
  ENGINE_LOG(2, "entity %s (%d) killed", victim->GetName().c_str(), victim->GetID());
  auto* cry = new CSpeakerEvent();
  EventSoundDesc phrase;
  phrase.name = "DEATH";
  cry->SetPhrase(phrase);
  cry->sender = cry->target = victim->GetID();
  GetEventQueue()->Post(cry);
  auto* death = new CDeathRequestEvent();
  death->SetDescs(descs);
  death->sender = killer ? killer->GetID() : -1;
  death->target = victim->GetID();
  GetEventQueue()->Post(death);
}
}  // namespace

void KillEntityByDamages(CEntity* victim, CEntity* killer, const std::vector<CDamageEvent>& damages) {
  if (!victim) return;
  CDeathRequestEvent::TDesc descs;
  for (const CDamageEvent& d : damages) descs.push_back(DeathDescFromDamage(d.desc));
  PostDeath(victim, killer, descs);
}

void KillEntity(CEntity* victim, CEntity* killer, const CDamageEvent::TDesc* damage) {
  if (!victim) return;
  PostDeath(victim, killer, {damage ? DeathDescFromDamage(*damage) : DefaultDeathDesc()});
}

// Reads the step clock, which must therefore exist before a brain is created.
CDamageBrain::CDamageBrain() {
  brainType = kBrainTypeDamage;
  className = "CDamageBrain";
  reactionTimer.duration = 3.0f;
  reactionTimer.startTime = GetStepTime()->now;
  reactionTimer.autoCheck = true;
}

// Keeps a copy and returns false even when it collects, so later brains and the behaviour still
// see the damage.
bool CDamageBrain::OnEvent(CEvent& event) {
  if (event.type != kEventDamage) return false;
  if (owner && owner->IsPlayer() && cv::god) return false;
  collected.push_back(static_cast<CDamageEvent&>(event));
  return false;
}

void CDamageBrain::Serialize(EntityArchive& ar) {
  CBrain::Serialize(ar);
  const uint32_t count = ar.Count(uint32_t(collected.size()));
  if (!ar.Loading()) {
    for (CDamageEvent& e : collected) ar.Damage(e.desc);
    return;
  }
  // The list grows with the events actually read, not by the count.
  collected.clear();
  for (uint32_t i = 0; i < count; ++i) {
    CDamageEvent e;
    ar.Damage(e.desc);
    collected.push_back(e);
  }
}

// Without the RPG ability the collected events stay for a later step; a dead owner's are dropped
// unapplied.
void CDamageBrain::Update() {
  CRpgAb* rpg = owner ? owner->Ability<CRpgAb>(kRpgSlot) : nullptr;
  if (!rpg) return;
  const EntityList* list = owner->GetList();
  CEntity* attacker = nullptr;
  bool killed = false;
  if (!rpg->IsDead()) {
    for (CDamageEvent& e : collected) {
      if (e.desc.kind == 1) continue;
      float d = e.desc.damage;
      CEntity* sender = list ? list->GetByID(e.sender) : nullptr;
      // The killer passed on is the sender of the last event that is not of kind 1, null if that
      // sender is not found.
      attacker = sender;
      if (sender == owner && owner->IsPlayer()) continue;
      // Damage from the own group costs no health or armour, but its stamina damage still counts.
      if (sender && sender->hostilityGroup == owner->hostilityGroup) d = 0.0f;
      const float armour = rpg->Param(kRpgArmor).floatValue;
      float a = 0.0f, h = d;
      // Armour takes three quarters and health the rest; what armour cannot cover falls back on
      // health. Damage 40 against armour 20: the share of 30 exceeds 20, so h = 30 - 20 + 10 = 20
      // and a = 20.
      if (armour > 0.0f) {
        a = 0.75f * d;
        h = 0.25f * d;
        if (a > armour) {
          h = 0.75f * d - armour + 0.25f * d;
          a = armour;
        }
      }
      if (!owner->IsPlayer() && sender && sender->IsPlayer() && cv::killer) h = 100000.0f;
      rpg->SetParamFloat(kRpgArmor, armour - a);
      rpg->SetParamFloat(kRpgHP, rpg->Param(kRpgHP).floatValue - h);
      rpg->SetParamFloat(kRpgStamina, rpg->Param(kRpgStamina).floatValue - e.desc.staminaDamage);
      // Spent values are set to -1. The loop goes on after a lethal hit, and the kill is posted
      // once, after it.
      if (rpg->Param(kRpgHP).floatValue <= 0.0f) {
        rpg->SetParamFloat(kRpgHP, -1.0f);
        killed = true;
      }
      // The death descriptions then carry the health actually taken, not the raw damage.
      e.desc.damage = h;
      if (rpg->Param(kRpgStamina).floatValue <= 0.0f) rpg->SetParamFloat(kRpgStamina, -1.0f);
      if (rpg->Param(kRpgArmor).floatValue <= 0.0f) rpg->SetParamFloat(kRpgArmor, -1.0f);
    }
    if (killed) KillEntityByDamages(owner, attacker, collected);
  }
  collected.clear();
}

bool CDieBrain::OnEvent(CEvent& event) {
  if (event.type != kEventDeathRequest) return false;
  CBehaviorAb* ability = owner ? owner->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr;
  if (!ability) return true;
  CBehavior* current = ability->GetCurrent();
  // The request is used up without restarting a behaviour of type 15.
  if (current && current->typeId == 15) return true;
  // Death overrides even a behaviour that refuses interruption, so the current and the queued one
  // are cleared first.
  if (current && !current->interruptible) {
    ability->ClearCurrentBehavior();
    ability->ClearNextBehavior();
  }
  ability->SetBehavior(new CDieBehavior(static_cast<CDeathRequestEvent*>(&event)));
  return true;
}

void RegisterDamageBrains() {
  GetBrainFactory().Register("Damage", [](const XmlNode*) -> CBrain* { return new CDamageBrain(); });
  GetBrainFactory().Register("Die", [](const XmlNode*) -> CBrain* { return new CDieBrain(); });
}

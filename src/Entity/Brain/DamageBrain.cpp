/*
 * Collects the hits an entity takes during a step and turns them into lost armour, health and
 * stamina, then into a death, a critical-damage behaviour, a flinch or a counter-attack. OnEvent
 * only stores the damage events; Update works through the list, keeps running totals and picks one
 * outcome. A lethal hit goes through KillEntityByDamages, which posts a death request to the event
 * queue, and CDieBrain answers such a request by starting the die behaviour. React and FightBack
 * deliver the suffer event, to the owner or to a freshly started battle.
 */
#include "Entity/Brain/DamageBrain.h"

#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/Behavior.h"
#include "Entity/Behavior/DieBehavior.h"
#include "Entity/Brain/SpeakerBrain.h"
#include "Entity/Entity.h"
#include "Entity/EntitySaveArchive.h"
#include "core/StepTime.h"
#include "LUA/Control/EntityList.h"
#include "LUA/LogMgr.h"
#include "Entity/Behavior/BehaviorRequests.h"
#include "Entity/Brain/BrainRequests.h"
#include "Entity/EntityScriptApi.h"
#include "Entity/Misc/AnimationHelper/AnimationHelper.h"
#include "core/Console.h"
#include "core/ConsoleVars.h"
#include "persons/PersonTable.h"
#include "persons/Skeleton.h"

#include <algorithm>

namespace {
constexpr int kRpgAnimSufferDamage = 62, kRpgShootCriticalDamage = 63, kRpgFatalityThreshold = 64,
              kRpgBoomCriticalDamage = 65, kRpgCollideCriticalDamage = 66, kRpgStamina = 78, kRpgArmor = 80;
constexpr int kBattleType = 6;

// Speech is stopped before the cry is posted, so the stop cannot silence the cry itself. The
// request carries -1 as its sender when there is no killer.
void PostDeath(CEntity* victim, CEntity* killer, const CDeathRequestEvent::TDesc& descs) {
  ENGINE_LOG(2, "entity %s (%d) killed", victim->GetName().c_str(), victim->GetID());
  // The death cry cuts short what the victim was saying.
  StopEntitySpeaking(victim);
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

CDamageBrain::CDamageBrain() {
  brainType = kBrainTypeDamage;
  className = "CDamageBrain";
  reactionTimer.duration = 3.0f;
  reactionTimer.startTime = GetStepTime()->now;
  reactionTimer.autoCheck = true;
}

bool CDamageBrain::OnEvent(CEvent& event) {
  if (event.type != kEventDamage) return false;
  // In god mode the player's hits are dropped before they are stored, so they cost neither armour
  // nor stamina.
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

// Kinds 0, 3 and 4 share one threshold; 2 and 1 have their own. The comparison is strict: with a
// threshold of 50, a hit of 50 is not critical and one of 50.5 is.
bool CDamageBrain::IsCriticalDamage(const CDamageEvent& event) const {
  const CRpgAb* rpg = owner ? owner->Ability<CRpgAb>(kRpgSlot) : nullptr;
  if (!rpg) return false;
  const float d = event.desc.damage;
  switch (event.desc.kind) {
    case 0:
    case 3:
    case 4:
      return d > rpg->Param(kRpgShootCriticalDamage).floatValue;
    case 2:
      return d > rpg->Param(kRpgBoomCriticalDamage).floatValue;
    case 1:
      return d > rpg->Param(kRpgCollideCriticalDamage).floatValue;
    default:
      return false;
  }
}

namespace {

// A zero vector stays zero, which avoids dividing by zero when attacker and owner stand at the
// same point or no push was given.
D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
  const float length = D3DXVec3Length(&v);
  return length > 0.0f ? v / length : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// A critical hit throws the head back, away from the attacker.
void ReworkCritical(CDamageEvent::TDesc& desc, CEntity* owner, CEntity* attacker) {
  const PersonRecord* person = owner->GetPersRecord();
  desc.bone = person ? FindBoneIndex("Bip01 Head", person->modelIndex) : -1;
  D3DXVECTOR3 away(0.0f, 0.0f, 0.0f);
  if (attacker) away = owner->GetPosition() - attacker->GetPosition();
  const D3DXVECTOR3 u = Unit(away);
  const D3DXVECTOR3 push = Unit(D3DXVECTOR3(desc.pushDirection[0], desc.pushDirection[1], desc.pushDirection[2]));
  D3DXVECTOR3 dir = Unit(push + 10.0f * u - D3DXVECTOR3(0.0f, 1.0f, 0.0f));
  desc.pushStrength = 1000.0f;
  // With an attacker the given push no longer counts: the direction is 200 parts away from the
  // attacker and 50 down, so u = (1, 0, 0) gives about (0.97, -0.24, 0). Without one u is zero,
  // and the sum above only tilts the push down: (1, 0, 0) becomes about (0.71, -0.71, 0).
  if (attacker) dir = Unit(200.0f * u - D3DXVECTOR3(0.0f, 50.0f, 0.0f));
  desc.pushDirection[0] = dir.x;
  desc.pushDirection[1] = dir.y;
  desc.pushDirection[2] = dir.z;
}

// Script focus that still lets damage reach the entity's behaviours.
bool PassesDamage(const CBehaviorAb* ability) { return ability->locked && ability->passEvents; }

}  // namespace

void CDamageBrain::Update() {
  CRpgAb* rpg = owner ? owner->Ability<CRpgAb>(kRpgSlot) : nullptr;
  if (!rpg) return;
  if (rpg->IsDead()) {
    collected.clear();
    return;
  }
  const EntityList* list = owner->GetList();
  const bool player = owner->IsPlayer();
  CEntity* attacker = nullptr;
  float total = 0.0f, last = 0.0f;
  bool melee = false, killed = false, critical = false, fatality = false;
  CDamageEvent::TDesc criticalDesc;
  CSufferEvent::TDesc suffer;
  for (CDamageEvent& e : collected) {
    // Kind 1 hits cost nothing here, but they stay in the list and so still reach the death
    // request if another hit kills.
    if (e.desc.kind == 1) continue;
    std::copy(e.desc.sourcePosition, e.desc.sourcePosition + 3, suffer.sourcePosition);
    float d = e.desc.damage;
    CEntity* sender = list ? list->GetByID(e.sender) : nullptr;
    // The last hit looked at names the attacker for the whole step, even if that is null; melee,
    // by contrast, stays set once a hit of kind 3 was seen.
    attacker = sender;
    if (e.desc.kind == 3) melee = true;
    if (sender == owner && player) continue;
    // A hit from the same hostility group does no health or armour damage of its own, but its
    // stamina damage is still taken below.
    if (sender && sender->hostilityGroup == owner->hostilityGroup) d = 0.0f;
    const float armour = rpg->Param(kRpgArmor).floatValue;
    float a = 0.0f, h = d;
    // Armour takes three quarters, and what it cannot cover falls back on health. A hit of 40
    // against armour 50 takes 30 armour and 10 health; against armour 20 it takes 20 armour and 30
    // - 20 + 10 = 20 health.
    if (armour > 0.0f) {
      a = 0.75f * d;
      h = 0.25f * d;
      if (a > armour) {
        h = 0.75f * d - armour + 0.25f * d;
        a = armour;
      }
    }
    // The cheats come after the armour split, so armour does not soften them.
    if (!player && sender && sender->IsPlayer()) {
      if (cv::killer) h = 100000.0f;
      if (CheatSwitches.killer) h *= 3.0f;
    }
    total += h;
    last = h;
    rpg->SetParamFloat(kRpgArmor, armour - a);
    rpg->SetParamFloat(kRpgHP, rpg->Param(kRpgHP).floatValue - h);
    rpg->SetParamFloat(kRpgStamina, rpg->Param(kRpgStamina).floatValue - e.desc.staminaDamage);
    if (rpg->Param(kRpgHP).floatValue <= 0.0f) {
      rpg->SetParamFloat(kRpgHP, -1.0f);
      killed = true;
    } else if (IsCriticalDamage(e)) {
      critical = true;
      ReworkCritical(e.desc, owner, attacker);
      criticalDesc = e.desc;
    }
    // Overwritten only now, since IsCriticalDamage above judges the damage as posted. From here on
    // the event carries the health it cost, also into a death request.
    e.desc.damage = h;
    if (rpg->Param(kRpgStamina).floatValue <= 0.0f) rpg->SetParamFloat(kRpgStamina, -1.0f);
    if (rpg->Param(kRpgArmor).floatValue <= 0.0f) rpg->SetParamFloat(kRpgArmor, -1.0f);
    // Judged by the health left, not by the size of the hit.
    if (!rpg->IsDead() && rpg->Param(kRpgFatalityThreshold).floatValue > rpg->Param(kRpgHP).floatValue)
      fatality = true;
  }
  suffer.melee = melee;
  suffer.damage = last;
  if (killed) {
    KillEntityByDamages(owner, attacker, collected);
    collected.clear();
    return;
  }
  CBehaviorAb* ability = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  const CAnimationHelper* helper = GetAnimationHelper();
  // The running behaviour: the current one, else the default (a patrolling
  // person runs its default), so that it too fights back.
  const CBehavior* current = brains::ActiveBehavior(ability);
  // A battle needs an enemy: a hit without an attacker (a blast, a fall) is
  // only felt, never fought back.
  const bool canFightBack =
      ability && current && current->typeId != kBattleType && !PassesDamage(ability) && attacker;
  bool fightBack = false;
  // The first matching case wins, from gravest to lightest, and none applies to the player. A
  // fatality without a matching animation does not fall through to the lighter cases.
  if (fatality && !player) {
    if (helper && helper->GetRangeSufferAnimation(owner, "suffer_fatality", melee)) suffer.reaction = 4;
  } else if (critical && !player) {
    CQuestionEvent question;
    question.record.question = 3;
    question.record.argument = &criticalDesc;
    question.sender = question.target = owner->GetID();
    // The owner is asked first, and the behaviour starts only if nobody answers. The argument
    // points at a local variable, so a receiver must not keep the pointer.
    owner->SendEvent(question);
    if (!question.record.answered && ability && !PassesDamage(ability))
      ability->SetBehavior(new CCriticalDamageBehavior(criticalDesc));
  } else if (total > rpg->Param(kRpgAnimSufferDamage).floatValue && !player) {
    entityscript::SetBattleState(owner, true);
    if (helper && helper->GetRangeSufferAnimation(owner, "suffer_anim", melee)) {
      suffer.reaction = 2;
      // A heavy hit that has its own animation is fought back only if melee was involved;
      // otherwise the owner just reacts.
      fightBack = canFightBack && melee;
    } else {
      suffer.reaction = 1;
    }
  } else if (total > 1.1920929e-7f && !player) {
    suffer.reaction = 1;
    fightBack = canFightBack;
  }
  if (fightBack)
    FightBack(attacker, suffer);
  else if (suffer.reaction != 0)
    React(attacker, suffer);
  collected.clear();
}

void CDamageBrain::React(CEntity* attacker, const CSufferEvent::TDesc& suffer) {
  CBehaviorAb* ability = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  // A new attacker becomes a running battle's enemy at most once in 3 s.
  if (reactionTimer.running && reactionTimer.IsExpired() && attacker) {
    // Restarted before the behaviour is checked, so a hit outside a battle also uses up the turn.
    reactionTimer.Restart();
    CBehavior* current = ability ? ability->GetCurrent() : nullptr;
    if (current && current->typeId == kBattleType) SetBattleEnemy(current, attacker);
  }
  CSufferEvent event;
  event.SetDesc(suffer);
  event.sender = attacker ? attacker->GetID() : owner->GetID();
  event.target = owner->GetID();
  owner->SendEvent(event);
}

// The caller must make sure that the owner has a behaviour ability; Update does so through
// canFightBack.
void CDamageBrain::FightBack(CEntity* attacker, const CSufferEvent::TDesc& suffer) {
  CBehaviorAb* ability = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  BehaviorRequest request;
  request.target = attacker;
  CBehavior* battle = MakeRequestedBehavior("Battle", request);
  if (!battle) {
    // Without a battle behaviour to start, the hit is still felt.
    React(attacker, suffer);
    return;
  }
  CSufferEvent event;
  event.SetDesc(suffer);
  event.sender = attacker ? attacker->GetID() : owner->GetID();
  event.target = owner->GetID();
  ability->SetBehaviorInstant(battle);
  // The hit goes straight to the behaviour now current, so the switch has to come first or the
  // interrupted behaviour would receive it.
  if (CBehavior* now = ability->GetCurrent()) ability->HandleEvent(event, now);
}

// A death request is consumed even when nothing is started, as without a behaviour ability or
// while a behaviour of type 15 is current.
bool CDieBrain::OnEvent(CEvent& event) {
  if (event.type != kEventDeathRequest) return false;
  CBehaviorAb* ability = owner ? owner->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr;
  if (!ability) return true;
  CBehavior* current = ability->GetCurrent();
  if (current && current->typeId == 15) return true;
  // An uninterruptible behaviour is removed by force together with the one queued after it, so
  // that neither holds up the death.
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

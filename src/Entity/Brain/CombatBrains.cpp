/*
 * Makes persons react to what they perceive or are told: Update polls the owner's perception or
 * behaviour, OnEvent answers events, and the usual outcome is a named behaviour request, often
 * with a spoken phrase. The brains do not call each other; they meet in the owner's behaviour
 * ability, so they test what it is running before they ask for something else.
 * RegisterCombatBrains gives the factory their makers.
 */
#include "Entity/Brain/CombatBrains.h"

#include <vector>

#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Ability/PerceptionAb.h"
#include "Entity/Ability/RpgAb.h"
#include "Entity/Behavior/Behavior.h"
#include "Entity/Brain/BrainRequests.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "LUA/Control/EntityList.h"
#include "core/MathUtilRandom.h"
#include "core/StepTime.h"
#include "persons/PersonTable.h"

namespace {

constexpr int kRpgEnemySpotedDistance = 75;

using brains::HasSenses;

CEntity* ById(const CEntity* owner, int id) { return brains::EntityOf(owner, id); }

bool Alive(const CEntity* e) {
  const auto* rpg = e->Ability<CRpgAb>(kRpgSlot);
  // An entity without the RPG ability counts as alive.
  return !rpg || !rpg->IsDead();
}

D3DXVECTOR3 PlayerPosition(const CEntity* owner) {
  const EntityList* list = owner->GetList();
  const CEntity* player = list ? list->GetPlayer() : nullptr;
  // Without a player the origin is returned, and callers cannot tell the two cases apart.
  return player ? player->GetPosition() : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// A cover attack that can still strike at the player from where it is.
bool AttacksFromCover(CBehavior* b, const D3DXVECTOR3& target, bool orCanAttack) {
  if (!b || b->typeId != kBehaviorTypeCoverAttack) return false;
  // The second test counts only on request: CFireOnSeenBrain asks for it on the active behaviour
  // but not on the next one.
  return CoverAttackFindsAttack(b, target) || (orCanAttack && CoverAttackCanAttack(b, target));
}

}  // namespace

void CFireOnSeenBrain::Update() {
  auto* rpg = owner ? owner->Ability<CRpgAb>(kRpgSlot) : nullptr;
  auto* perception = owner ? owner->Ability<CPerceptionAb>(kPerceptionSlot) : nullptr;
  if (!rpg || rpg->IsDead() || !perception) return;
  auto* ability = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  const D3DXVECTOR3 player = PlayerPosition(owner);
  // A cover attack that still has a shot keeps the fight where it is.
  const bool covered = AttacksFromCover(brains::ActiveBehavior(ability), player, true) ||
                       AttacksFromCover(ability ? ability->GetNext() : nullptr, player, false);
  if (covered) return;
  std::vector<CEntity*> candidates;
  for (const PerceivedEntity& seen : perception->Perceived())
    if (seen.entity && Alive(seen.entity) && seen.entity->hostilityGroup != owner->hostilityGroup)
      candidates.push_back(seen.entity);
  if (candidates.empty()) return;
  // The draw comes before the battle test, so an owner already fighting still uses up a random
  // number whenever there are candidates.
  CEntity* enemy = candidates[size_t(EngineRand()) % candidates.size()];
  // CurrentType leaves out the default behaviour, so a default battle does not hold this request
  // back.
  if (brains::CurrentType(ability) == kBehaviorTypeBattle) return;
  brains::Say(owner, "FOUNDTARGET");
  brains::RequestAgainst(owner, "Battle", enemy);
}

// A report that reaches an owner with all its senses and not in battle is answered true even when
// nothing follows: an unknown enemy, a reporter of another group or an enemy out of hearing.
// Hearing is measured to the enemy's place, not the reporter's.
bool CEnemySpottedBrain::OnEvent(CEvent& event) {
  if (event.type != kEventEnemySpoted || !owner || !HasSenses(owner)) return false;
  const auto* ability = owner->Ability<CBehaviorAb>(kBehaviorSlot);
  if (brains::ActiveType(ability) == kBehaviorTypeBattle) return false;
  const auto& desc = static_cast<CEnemySpotedEvent&>(event).desc;
  CEntity* enemy = ById(owner, desc.enemy);
  const CEntity* reporter = ById(owner, event.sender);
  if (!enemy || !reporter || reporter->hostilityGroup != owner->hostilityGroup) return true;
  const D3DXVECTOR3& at = enemy->GetPosition();
  const float point[3] = {at.x, at.y, at.z};
  if (brains::Hears(owner, point, desc.radius)) brains::RequestAgainst(owner, "Battle", enemy);
  return true;
}

bool CDangerousSoundBrain::OnEvent(CEvent& event) {
  if (event.type != kEventDangerous || !owner) return false;
  const CEntity* sender = ById(owner, event.sender);
  // A sound whose sender is not found passes this test; only a known member of the owner's group
  // is ignored.
  if (sender && sender->hostilityGroup == owner->hostilityGroup) return false;
  if (!HasSenses(owner)) return false;
  const int active = brains::ActiveType(owner->Ability<CBehaviorAb>(kBehaviorSlot));
  if (active == kBehaviorTypeBattle || active == kBehaviorTypeTeamMate || active == kBehaviorTypeRobotBattle ||
      active == kBehaviorTypeRobotFrozen)
    return false;
  const auto& source = static_cast<CSoundEvent&>(event).source;
  if (brains::Hears(owner, source.position, source.radius)) {
    brains::Say(owner, "DANGEROUS");
    brains::RequestAt(owner, "Search", source.position);
  }
  return true;
}

// Perceiving the player is enough: hostility is not tested, and the RPG ability is not required as
// it is in OnEvent.
void CFearBrain::Update() {
  auto* perception = owner ? owner->Ability<CPerceptionAb>(kPerceptionSlot) : nullptr;
  auto* ability = owner ? owner->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr;
  const EntityList* list = owner ? owner->GetList() : nullptr;
  CEntity* player = list ? list->GetPlayer() : nullptr;
  if (!perception || !ability || !player || !perception->FindPerceived(player)) return;
  if (brains::CurrentType(ability) == kBehaviorTypeFear) return;
  brains::RequestAgainst(owner, "Fear", player);
}

bool CFearBrain::OnEvent(CEvent& event) {
  if ((event.type != kEventSound && event.type != kEventDangerous) || !owner || !HasSenses(owner)) return false;
  const int active = brains::ActiveType(owner->Ability<CBehaviorAb>(kBehaviorSlot));
  if (active == kBehaviorTypeBattle || active == kBehaviorTypeFear) return false;
  const auto& source = static_cast<CSoundEvent&>(event).source;
  // A sender that is no longer in the list gives a null target, and the request is still made.
  if (brains::Hears(owner, source.position, source.radius))
    brains::RequestAgainst(owner, "Fear", ById(owner, event.sender));
  return true;
}

void CFoundCorpseBrain::Update() {
  auto* perception = owner ? owner->Ability<CPerceptionAb>(kPerceptionSlot) : nullptr;
  if (!perception) return;
  std::vector<CEntity*> corpses;
  for (const PerceivedEntity& seen : perception->Perceived()) {
    CEntity* e = seen.entity;
    if (!e || e->hostilityGroup != owner->hostilityGroup) continue;
    const auto* rpg = e->Ability<CRpgAb>(kRpgSlot);
    // An entity without the RPG ability is taken as a corpse here, while Alive counts it as
    // living; one with the ability has to be dead and not yet marked as found.
    if (!rpg || (rpg->IsDead() && !rpg->Param(kRpgFoundCorpse).boolValue)) corpses.push_back(e);
  }
  if (corpses.empty()) return;
  CEntity* corpse = corpses[size_t(EngineRand()) % corpses.size()];
  const int current = brains::CurrentType(owner->Ability<CBehaviorAb>(kBehaviorSlot));
  if (!owner->Ability<CRpgAb>(kRpgSlot) || current == kBehaviorTypeBattle || current == kBehaviorTypeFoundCorpse)
    return;
  // The mark sits in the corpse's own RPG ability, so other brains of this type pass it over. It
  // is set before the request and stays even if that fails.
  if (auto* rpg = corpse->Ability<CRpgAb>(kRpgSlot)) rpg->SetParamBool(kRpgFoundCorpse, true);
  brains::Say(owner, "FOUNDCORPSE");
  const PersonRecord* person = corpse->GetPersRecord();
  const D3DXVECTOR3& at = corpse->GetPosition();
  // The person record's position is preferred; the entity's serves when there is no record.
  const float point[3] = {person ? person->position[0] : at.x, person ? person->position[1] : at.y,
                          person ? person->position[2] : at.z};
  brains::RequestAt(owner, "FoundCorpse", point);
}

CCoverAttackBrain::CCoverAttackBrain() {
  brainType = kBrainTypeCoverAttack;
  className = "CCoverAttackBrain";
  retry.duration = 5.0f;
  retry.startTime = GetStepTime()->now;
  retry.autoCheck = true;
}

// Answers true for a distraction while the active cover attack still finds an attack on the
// player; it changes nothing itself.
bool CCoverAttackBrain::OnEvent(CEvent& event) {
  if (!owner) return false;
  const bool distraction = event.type == kEventSound || event.type == kEventDangerous ||
                           event.type == kEventEnemySpoted || event.type == kEventWander;
  return distraction &&
         AttacksFromCover(brains::ActiveBehavior(owner->Ability<CBehaviorAb>(kBehaviorSlot)), PlayerPosition(owner),
                          false);
}

void CCoverAttackBrain::Update() {
  auto* ability = owner ? owner->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr;
  if (!ability) return;
  CBehavior* active = brains::ActiveBehavior(ability);
  if (active && active->typeId == kBehaviorTypeCoverAttack) {
    // Restarting on each update during a cover attack makes the five seconds count from its end.
    retry.Restart();
    return;
  }
  if (!active || active->typeId != kBehaviorTypeBattle || !IsBattleMoving(active)) return;
  if (!retry.running || !retry.IsExpired()) return;
  const EntityList* list = owner->GetList();
  CEntity* player = list ? list->GetPlayer() : nullptr;
  if (!player) return;
  D3DXVECTOR3 point;
  // A failed search returns before Restart, so the wait does not begin again.
  if (!FindCoverAttackPoint(player, owner, player->GetPosition(), &point)) return;
  retry.Restart();
  BehaviorRequest request;
  request.point = point;
  brains::Request(owner, "CoverAttack", request);
}

// The names are the keys under which the factory makes brains, so this has to run before one of
// them is asked for. The makers ignore the XML node they are given.
void RegisterCombatBrains() {
  BrainFactory& f = GetBrainFactory();
  f.Register("FireOnSeen", [](const XmlNode*) -> CBrain* { return new CFireOnSeenBrain(); });
  f.Register("EnemySpotted", [](const XmlNode*) -> CBrain* { return new CEnemySpottedBrain(); });
  f.Register("DangerousSound", [](const XmlNode*) -> CBrain* { return new CDangerousSoundBrain(); });
  f.Register("Fear", [](const XmlNode*) -> CBrain* { return new CFearBrain(); });
  f.Register("FoundCorpse", [](const XmlNode*) -> CBrain* { return new CFoundCorpseBrain(); });
  f.Register("CoverAttack", [](const XmlNode*) -> CBrain* { return new CCoverAttackBrain(); });
}

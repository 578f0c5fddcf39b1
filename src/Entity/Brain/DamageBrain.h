// The damage brain collects the damage events of a step and applies them in
// its next update (armour takes its share, health the rest; a lethal sum
// kills the entity, a critical hit starts the critical-damage behaviour, a
// heavy or light hit makes the entity flinch and fight back an attacker);
// the die brain turns a death request into the die behaviour.
#pragma once

#include <vector>

#include "Entity/AlarmTimer.h"
#include "Entity/Brain/Brain.h"
#include "Entity/Brain/EventQueue.h"

class CDamageBrain : public CBrain {
 public:
  CDamageBrain();
  void Update() override;
  bool OnEvent(CEvent& event) override;
  // The base part, then the damage events not yet applied (their
  // descriptions only: loaded events have no sender or target). The timer
  // is not saved.
  void Serialize(EntityArchive& ar) override;
  // Whether the hit (its damage as posted, before armour) passes the
  // owner's critical threshold for its damage kind.
  bool IsCriticalDamage(const CDamageEvent& event) const;

  CAlarmTimer reactionTimer;
  std::vector<CDamageEvent> collected;

 private:
  // Hands the hit reaction to the owner (a running battle may take the
  // attacker as its enemy).
  void React(CEntity* attacker, const CSufferEvent::TDesc& suffer);
  // Starts a battle against the attacker (never none) and hands it the hit.
  void FightBack(CEntity* attacker, const CSufferEvent::TDesc& suffer);
};

class CDieBrain : public CBrain {
 public:
  CDieBrain() {
    brainType = kBrainTypeDie;
    className = "CDieBrain";
  }
  bool OnEvent(CEvent& event) override;
};

// Posts the death cry and a death request for the victim carrying one
// description per damage event (killer -1 for none).
void KillEntityByDamages(CEntity* victim, CEntity* killer, const std::vector<CDamageEvent>& damages);
// The same with one description: the given one, or the default push.
void KillEntity(CEntity* victim, CEntity* killer, const CDamageEvent::TDesc* damage);

// Enters the damage and die brains in the brain factory (before the
// catalogue's other kinds).
void RegisterDamageBrains();

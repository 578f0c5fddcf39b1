// The damage brain collects the damage events of a step and applies them in
// its next update (armour takes its share, health the rest; a lethal sum
// kills the entity); the die brain turns a death request into the die
// behaviour. The flinch, critical-damage, fatality and fight-back reactions
// of the damage brain come with the battle behaviour.
#pragma once

#include <vector>

#include "core/AlarmTimer.h"
#include "entity/brains/Brain.h"
#include "entity/brains/EventQueue.h"

class CDamageBrain : public CBrain {
 public:
  CDamageBrain();
  void Update() override;
  bool OnEvent(CEvent& event) override;
  // The base part, then the damage events not yet applied (their
  // descriptions only: loaded events have no sender or target). The timer
  // is not saved.
  void Serialize(EntityArchive& ar) override;

  CAlarmTimer reactionTimer;
  std::vector<CDamageEvent> collected;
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

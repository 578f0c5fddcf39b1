// The alarm and combat brains: when a non-player character leaves its
// routine for a fight (an enemy seen or reported), a search (an alarming
// noise), a flight (fear of the player or of noises), a dead comrade, or an
// attack from cover. They request behaviours and say phrases; none keeps
// state but the cover-attack brain's retry timer.
#pragma once

#include "Entity/AlarmTimer.h"
#include "Entity/Brain/Brain.h"

class CFireOnSeenBrain : public CBrain {
 public:
  CFireOnSeenBrain() {
    brainType = kBrainTypeFireOnSeen;
    className = "CFireOnSeenBrain";
  }
  void Update() override;
};

class CEnemySpottedBrain : public CBrain {
 public:
  CEnemySpottedBrain() {
    brainType = kBrainTypeEnemySpotted;
    className = "CEnemySpottedBrain";
  }
  bool OnEvent(CEvent& event) override;
};

class CDangerousSoundBrain : public CBrain {
 public:
  CDangerousSoundBrain() {
    brainType = kBrainTypeDangerousSound;
    className = "CDangerousSoundBrain";
  }
  bool OnEvent(CEvent& event) override;
};

class CFearBrain : public CBrain {
 public:
  CFearBrain() {
    brainType = kBrainTypeFear;
    className = "CFearBrain";
  }
  void Update() override;
  bool OnEvent(CEvent& event) override;
};

class CFoundCorpseBrain : public CBrain {
 public:
  CFoundCorpseBrain() {
    brainType = kBrainTypeFoundCorpse;
    className = "CFoundCorpseBrain";
  }
  void Update() override;
};

// The retry timer is not saved: a loaded brain starts it afresh.
class CCoverAttackBrain : public CBrain {
 public:
  CCoverAttackBrain();
  void Update() override;
  bool OnEvent(CEvent& event) override;

  CAlarmTimer retry;
};

// Enters the alarm and combat brains in the brain factory.
void RegisterCombatBrains();

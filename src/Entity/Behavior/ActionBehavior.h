// The Action behaviour (type 31): walks its owner up to a target entity (a
// door, a lever, a person) and plays the interaction that the target's
// animation set names for this pair and this action; the target plays the
// entry of the same name from its own set at the same moment. Scripts queue
// it, redirect it through the change-action question, and the player's
// use orders queue it for the hero. An action without a target (what the
// factory makes) ends at its first update.
#pragma once

#include <cstdint>
#include <string>

#include "Entity/Behavior/Behavior.h"

class CAnimationBehavior;
class CMoveBehavior;

class CActionBehavior : public CBehavior {
 public:
  enum ActionState : int32_t { NOTHING = 0, MOVE = 1, ACT = 2, ANIMATION = 3 };

  // For the factory and for loading: no target, empty texts.
  CActionBehavior() : CActionBehavior(nullptr, std::string(), std::string()) {}
  CActionBehavior(CEntity* target, const std::string& action, const std::string& style);
  ~CActionBehavior() override;

  void Start() override { state = NOTHING; }
  bool Update() override;
  void Absorb(CBehavior* newer) override;
  bool HandleEvent(CEvent& event) override;
  void Reattach(CEntity* entity) override;
  void DebugDisplay() override { DrawLabelText("Action"); }
  void Serialize(EntityArchive& ar) override;

  CEntity* target = nullptr;
  int32_t targetID = -1;
  uint8_t targetIsPlayer = 0;
  std::string style;
  CMoveBehavior* move = nullptr;
  CAnimationBehavior* animation = nullptr;
  std::string actionName;
  bool teleport = false;
  int32_t state = NOTHING;

 private:
  void SetTarget(CEntity* entity);
  void Approach();
  // A new walk to the target handed to the running one.
  void Redirect();
  void FaceTarget();
  bool StartAction();
};

// The entity a running action behaviour (type 31) is aimed at; null for
// any other behaviour.
CEntity* ActionTargetOf(const CBehavior* behavior);

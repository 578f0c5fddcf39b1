// The Action behaviour (type 31): an entity walks up to another entity (a
// door, a lever, a person) and both play the interaction the target's
// animation set names for this pair of entities and this action. Scripts
// queue it, redirect a running one through a change-action question, and
// the player's orders queue it for the hero when an object is used.
#pragma once

#include <cstdint>
#include <string>

#include "entity/behaviours/Behavior.h"

class CAnimationBehavior;
class CMoveBehavior;

// What a question event of kind 7 carries to an action behaviour: change
// the running action on the old target to the new action on the new target,
// walked with the new movement style.
struct ActionChangeRecord {
  CEntity* oldTarget = nullptr;
  std::string oldAction;
  CEntity* newTarget = nullptr;
  std::string newAction;
  std::string newParam;
};

constexpr int32_t kQuestionChangeAction = 7;
// The action that only walks up to the target (no facing, no walk when
// already there).
constexpr const char* kNoAction = "no_action";

class CActionBehavior : public CBehavior {
 public:
  enum ActionState : int32_t { NOTHING = 0, MOVE = 1, ACT = 2, ANIMATION = 3 };

  // For loading and for the factory: no target, empty texts.
  CActionBehavior();
  CActionBehavior(CEntity* target, const std::string& action, const std::string& style);
  ~CActionBehavior() override;

  void Start() override { state = NOTHING; }
  bool Update() override;
  void Absorb(CBehavior* newer) override;
  bool HandleEvent(CEvent& event) override;
  void Reattach(CEntity* entity) override;
  void DebugDisplay() override;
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
  // A fresh walk to the target handed to the running one.
  void RedirectWalk();
  void FaceTarget();
  bool StartAction();
};

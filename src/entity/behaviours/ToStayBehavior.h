// The ToStay behaviour (type 8): switches the entity between its normal and
// its battle state (the battle flag of its character values), playing the
// weapon's transition animation; it finishes when the animation has ended,
// or at once when the entity is already in the state asked for.
#pragma once

#include "entity/behaviours/Behavior.h"

class CToStayBehavior : public CBehavior {
 public:
  enum State : int32_t { NOTHING = 0, TO_NORMAL = 1, TO_BATTLE = 2 };

  // Used when a saved game is loaded: target off.
  CToStayBehavior() : CToStayBehavior(false) {}
  explicit CToStayBehavior(bool toBattle) : targetBattle(toBattle ? 1 : 0) {
    typeId = 8;
    className = "CToStayBehavior";
  }
  void Start() override { state = NOTHING; }
  bool Update() override;
  void DebugDisplay() override { DrawLabelText("ToStay"); }
  void Serialize(EntityArchive& ar) override;

  uint8_t targetBattle = 0;
  int32_t state = NOTHING;

 private:
  // Applies the target state: the weapon (highest slot) drawn or holstered
  // (lowest slot) and the battle flag.
  void Apply(bool battle);
};

// The fight behaviour (type 32, "Fight"): a staged close-combat scene between
// its owner and the hero. Both walk to a meeting point (the first to arrive
// idles), the screen fades to white, both are put on the point facing the
// same way and play the paired animation "fight1", and the screen fades back.
// While it runs the hero's behaviour ability is held, so the hero takes no
// other activity, and the alarm music keeps rising. When the fight ends the
// hero is let go again.
#pragma once

#include <cstdint>

#include "Entity/Behavior/Behavior.h"
#include "platform/d3dx/d3dx_math.h"

class CAnimationBehavior;
class CMoveBehavior;
class CStayBehavior;

class CFightBehavior : public CBehavior {
 public:
  enum State : int32_t { NOT_STARTED = 0, APPROACH = 1, FADE_OUT = 2, FIGHT = 3 };

  // The factory's and the loader's: no partner, the point (0, 0, 0).
  CFightBehavior();
  CFightBehavior(CEntity* partner, const D3DXVECTOR3& point);
  ~CFightBehavior() override;

  void Start() override { state = NOT_STARTED; }
  bool Update() override;
  void DebugDisplay() override { DrawLabelText("Fight"); }
  void Reattach(CEntity* entity) override;
  void Serialize(EntityArchive& ar) override;

  CEntity* partner = nullptr;
  int32_t partnerId = -1;
  uint8_t partnerIsPlayer = 0;
  uint8_t heroArrived = 0;
  uint8_t fighterArrived = 0;
  D3DXVECTOR3 meetingPoint{0, 0, 0};
  CMoveBehavior* move = nullptr;
  CAnimationBehavior* fightAnimation = nullptr;
  CStayBehavior* stay = nullptr;
  float elapsed = 0.0f;
  int32_t state = NOT_STARTED;

 private:
  CEntity* Hero() const;
  void Begin();
  bool Approach();
  void StartFight();
  bool FightStep();
  void ReleaseHero();
};

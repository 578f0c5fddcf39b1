// Two investigations of the same shape: draw the weapon, walk over the
// waypoint web to a place, play an animation there and wander around it.
// The Search behaviour (type 7) goes where something suspicious was heard
// and says "SEARCHTARGET" before its search animation; a newer search
// request re-targets it. The FoundCorpse behaviour (type 28) goes to a dead
// body, turns to it, alerts the persons around with a wander event, plays
// its found-corpse animation and hands over to wandering around the body.
#pragma once

#include <cstdint>

#include "Entity/Behavior/Behavior.h"
#include "platform/d3dx/d3dx_math.h"

class CLookAtBehavior;
class CMoveBehavior;
class CToStayBehavior;
class CWanderBehavior;

class CSearchBehavior : public CBehavior {
 public:
  enum State : uint32_t { kNotStarted = 0, kWalk = 1, kSearchAnimation = 2, kDrawWeapon = 3, kWander = 4 };

  // Used when loading: the point (0, 0, 0).
  CSearchBehavior() : CSearchBehavior(D3DXVECTOR3(0, 0, 0)) {}
  explicit CSearchBehavior(const D3DXVECTOR3& point);
  ~CSearchBehavior() override;

  bool Update() override;
  // A newer search (a second noise): a walk under way is re-targeted, else
  // a new walk to the new point starts.
  void Absorb(CBehavior* newer) override;
  void Reattach(CEntity* entity) override;
  void DebugDisplay() override { DrawLabelText("Search"); }
  void Serialize(EntityArchive& ar) override;

  uint32_t state = kNotStarted;
  CMoveBehavior* move = nullptr;
  CWanderBehavior* wander = nullptr;
  CToStayBehavior* toBattle = nullptr;
  D3DXVECTOR3 searchPoint{0, 0, 0};

 private:
  // True when it is time to wander.
  bool PlanWalk();
  bool SpeakAndSearch();
  void StartWander();
};

class CFoundCorpseBehavior : public CBehavior {
 public:
  enum State : uint32_t { NOTHING = 0, TOBT = 1, MOVETO = 2, LOOKAT = 3, PLAY = 4, WANDER = 5 };

  // Used when loading: the position (0, 0, 0).
  CFoundCorpseBehavior() : CFoundCorpseBehavior(D3DXVECTOR3(0, 0, 0)) {}
  explicit CFoundCorpseBehavior(const D3DXVECTOR3& corpse);
  ~CFoundCorpseBehavior() override;

  void Start() override { state = NOTHING; }
  bool Update() override;
  void Reattach(CEntity* entity) override;
  void DebugDisplay() override;
  void Serialize(EntityArchive& ar) override;

  D3DXVECTOR3 corpsePosition{0, 0, 0};
  CMoveBehavior* move = nullptr;
  CLookAtBehavior* lookAt = nullptr;
  CToStayBehavior* toBattle = nullptr;
  uint32_t state = NOTHING;

 private:
  void PlanWalk();
  void Arrive();
  void Play();
  void HandOverToWandering();
};

// The Check behaviour (type 12): a person goes to look at a place where it
// heard something harmless. It walks to the web node nearest to the place
// (or, without one, to a node from which to search it), says
// "SearchTarget" and plays its search animation, takes the battle stance,
// says "NothingFound" with its nothing-found animation and ends. A further
// noise during the walk moves the place and plans the walk again, at most
// once every 2 seconds.
#pragma once

#include <cstdint>

#include "Entity/AlarmTimer.h"
#include "Entity/Behavior/Behavior.h"
#include "platform/d3dx/d3dx_math.h"

class CMoveBehavior;
class CToStayBehavior;

class CCheckBehavior : public CBehavior {
 public:
  enum CheckState : int32_t {
    NOTHING = 0,        // plan at the next update
    APPROACH = 1,       // walking to the node nearest to the place
    GO_SEARCH = 2,      // walking to a node to search from
    SEARCH = 3,         // search animation
    TO_STAY = 4,        // taking the battle stance
    NOTHING_FOUND = 5,  // nothing-found animation
  };

  // Used when loading: the point (0, 0, 0).
  CCheckBehavior() : CCheckBehavior(D3DXVECTOR3(0, 0, 0)) {}
  explicit CCheckBehavior(const D3DXVECTOR3& point);
  ~CCheckBehavior() override;

  bool Update() override;
  void Absorb(CBehavior* newer) override;
  bool HandleEvent(CEvent& event) override;
  void Reattach(CEntity* entity) override;
  void DebugDisplay() override { DrawLabelText("Check"); }
  void Serialize(EntityArchive& ar) override;

  int32_t state = NOTHING;
  CMoveBehavior* move = nullptr;
  CToStayBehavior* stanceChange = nullptr;
  CAlarmTimer replanTimer;  // not saved: a loaded check may re-plan at once
  D3DXVECTOR3 checkPoint{0, 0, 0};

 private:
  bool Walking() const { return state == APPROACH || state == GO_SEARCH; }
  void PlanApproach();
  void PlanSearchPoint();
  // Both answer true when there was nothing to play.
  bool StartSearch();
  bool StartNothingFound();
  void StartStanceChange();
};

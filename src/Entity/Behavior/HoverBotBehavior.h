// A small floating robot drifting around its home: it hovers a few seconds
// while its gaze sweeps to something nearby (another entity, or the space
// ahead), then floats along a smooth, bobbing curve to a random waypoint
// near home, and hovers again. It stays put near the player and gives up a
// flight that makes no progress. It flies: its character controller applies
// no gravity and the flight moves it through its root displacement.
#pragma once

#include <cstdint>

#include "Entity/AlarmTimer.h"
#include "Entity/Behavior/Behavior.h"
#include "platform/d3dx/d3dx_math.h"

class CPathTraking;
class SplinePath;

constexpr int kHoverBotType = 23;

class CHoverBotBehavior : public CBehavior {
 public:
  enum State : int32_t { kNothing = 0, kIdle = 1, kMove = 2 };

  CHoverBotBehavior();
  ~CHoverBotBehavior() override;

  void Start() override;
  bool Update() override;
  void DebugDisplay() override { DrawLabelText("Stay"); }
  // A loaded robot starts over from where it is.
  void Reattach(CEntity* entity) override;
  void Serialize(EntityArchive& ar) override;

  bool IsNearPlayer() const;
  bool FindLookTarget(D3DXVECTOR3* point);
  void StartIdle();
  bool IdleStep();
  void PlanFlight();
  void BuildMoveCurve();
  bool FlyStep();

  CPathTraking* path = nullptr;
  CEntity* lookTarget = nullptr;
  D3DXVECTOR3 home{0, 0, 0};
  CAlarmTimer idleTimer;
  CAlarmTimer stuckTimer;
  D3DXVECTOR3 progressReference{0, 0, 0};
  float lookTime = 0.0f;
  float moveTime = 0.0f;
  SplinePath* lookCurve = nullptr;
  SplinePath* moveCurve = nullptr;
  int32_t state = kNothing;
};

CBehavior* CreateHoverBotBehavior(const XmlNode*);

// The behaviours of a flying enemy (a helicopter, whose position is set
// directly, without a character controller). The helicopter behaviour
// flies attack runs: it picks a waypoint from which its target can be
// attacked, flies there along the waypoint web at a fixed speed with its
// nose on the target, hovers five seconds and starts over; a script can
// send it to a point instead, which ends the behaviour on arrival. The
// helicopter-death behaviour breaks the entity into its part models as
// physics debris, sets off its explosion burst and switches the entity off;
// it cannot be interrupted and never ends.
#pragma once

#include <cstdint>

#include "Entity/AlarmTimer.h"
#include "Entity/Behavior/Behavior.h"
#include "platform/d3dx/d3dx_math.h"

class CPathTraking;
class CWebAnalizerFilter;

// Floods the web from `origin` within `radius` with the filter (its owner
// the entity); when it chooses a node, reserves it for half a second and
// builds `path` to it (made when null). False when nothing was chosen.
bool PlanWebPath(CEntity* owner, CWebAnalizerFilter& filter, const D3DXVECTOR3& origin, float radius, bool smooth,
                 CPathTraking*& path);

constexpr int kHelicopterType = 21;
constexpr int kHelicopterDieType = 22;

class CHelicopterBehavior : public CBehavior {
 public:
  enum State : int32_t { kNothing = 0, kAttackRun = 1, kHover = 3, kFlyTo = 4 };

  CHelicopterBehavior();
  ~CHelicopterBehavior() override;

  void Start() override;
  bool Update() override;
  void DebugDisplay() override { DrawLabelText("Helicopter"); }
  void Serialize(EntityArchive& ar) override;
  // The script's order: fly to the point (the reached web node nearest to
  // it); the behaviour ends at the end of that path. False without a path
  // there (the helicopter then hovers and plans again).
  bool FlyTo(const D3DXVECTOR3& point);

  CPathTraking* path = nullptr;
  D3DXVECTOR3 aimPoint{0, 0, 0};
  D3DXVECTOR3 nextPoint{0, 0, 0};
  CAlarmTimer hoverTimer;
  int32_t state = kNothing;

 private:
  bool UpdateAimPoint();
  void StartHover();
  bool HoverStep();
  void PlanAttackRun();
  // One step along the path facing `facing`; true when the path is used up.
  bool FlyStep(bool faceAimPoint);
};

class CHelicopterDieBehavior : public CBehavior {
 public:
  CHelicopterDieBehavior() {
    typeId = kHelicopterDieType;
    className = "CHelicopterDieBehavior";
    interruptible = 0;
  }
  void Start() override { state = 0; }
  bool Update() override;
  void DebugDisplay() override { DrawLabelText("HelicopterDie"); }
  void Serialize(EntityArchive& ar) override;

  int32_t state = 0;  // 0 before the break-up, 1 after it
};

// Enters the two behaviours' creators under "Helicopter" and "HelicopterDie".
CBehavior* CreateHelicopterBehavior(const XmlNode*);
CBehavior* CreateHelicopterDieBehavior(const XmlNode*);

// Two guard activities that never end by themselves: the patrol walks its
// owner back and forth along a named patrol route (to a marker, a
// look-around there, on to the next, turning back at either end, a motion
// phrase every 30 seconds of walking); the patrol-at-point keeps its owner
// walking to random waypoints around a centre, looking around at each.
#pragma once

#include <cstdint>
#include <string>

#include "core/AlarmTimer.h"
#include "entity/behaviours/Behavior.h"
#include "base/winapi/d3dx_math.h"

class AIObjNavigation;
class CMoveBehavior;
struct PatrolRoute;

class CPatrolBehavior : public CBehavior {
 public:
  enum State : int32_t { kNothing = 0, kLookAround = 1, kWalking = 2 };

  // For loading.
  CPatrolBehavior();
  explicit CPatrolBehavior(const std::string& route);
  ~CPatrolBehavior() override;

  void Start() override;
  bool Update() override;
  void Reattach(CEntity* entity) override;
  void DebugDisplay() override;
  void Serialize(EntityArchive& ar) override;

  CAlarmTimer motionSoundTimer;
  PatrolRoute* route = nullptr;
  AIObjNavigation* current = nullptr;
  int32_t currentId = -1;
  int32_t state = kNothing;
  std::string routeName;
  CMoveBehavior* move = nullptr;
  CBehavior* second = nullptr;
  uint8_t direction = 1;

 private:
  void WalkToCurrent();
};

class CPatrolAtPointBehavior : public CBehavior {
 public:
  enum State : int32_t { kNothing = 0, kMove = 1, kLookout = 2 };

  CPatrolAtPointBehavior() : CPatrolAtPointBehavior(D3DXVECTOR3(0, 0, 0), 0.0f) {}
  CPatrolAtPointBehavior(const D3DXVECTOR3& centre, float radius);
  ~CPatrolAtPointBehavior() override;

  void Start() override;
  bool Update() override;
  void Reattach(CEntity* entity) override;
  void DebugDisplay() override;
  void Serialize(EntityArchive& ar) override;

  int32_t state = kNothing;
  CMoveBehavior* move = nullptr;
  D3DXVECTOR3 centre{0, 0, 0};
  float radius = 0.0f;

 private:
  void ChoosePoint();
  bool StartLookout();
};

// The player's carry ability (slot 5, the player's entity only): picks up a
// loose level object lying in front of the camera, holds it at its model's
// carry place in view, drops it, or throws it with a strength that grows
// while the throw key is held. "disablehero" is 1 while an object is carried,
// thrown or dropped.
#pragma once

#include "core/AlarmTimer.h"
#include "entity/Entity.h"
#include "platform/physx/physx.h"

// The action key slots the ability reads.
constexpr int kActionCarryPick = 8;   // pick up / drop
constexpr int kActionCarryThrow = 6;  // throw (hold to charge)

class CPlayerCarryAb : public CAbility {
 public:
  enum State : int {
    kIdle = 0,
    kPicking = 1,
    kGrabbing = 2,
    kHolding = 3,
    kCharging = 4,
    kThrowing = 5,
    kDropping = 6,
    kCoolingDown = 7,
  };

  CPlayerCarryAb();
  ~CPlayerCarryAb() override;
  void Update() override;
  void SetOwner(CEntity* entity) override;
  void Serialize(EntityArchive& ar) override;

  // The carried body goes away: everything back to idle.
  void DropCarried();
  // Casts from origin (metres) along the unit direction; on success the
  // object is carried (kinematic, collision off).
  bool TryPick(const NxVec3& origin, const NxVec3& direction, float maxDistance);
  // The carried object's pose in view (identity without a carried object).
  NxMat34 ComputeCarryPose() const;
  void SetCarriedPose(const NxMat34& pose);
  void Release();
  void Throw(const NxVec3& impulse);
  // The carried level object drawn normally (false) or left out of the
  // world's passes while shown apart (true); nothing without one.
  void SetHighlight(bool on);

  NxActor* GetCarriedActor() const { return carriedActor; }
  int GetCarriedObject() const { return carriedObject; }
  int GetState() const { return state; }

  int state = kIdle;
  NxActor* carriedActor = nullptr;
  int carriedObject = -1;
  CAlarmTimer grabTimer;
  CAlarmTimer releaseTimer;
  float throwCharge = 0.0f;

 private:
  // Release and Throw: the carried actor made loose again (the impulse is
  // applied when throw is set).
  void LetGo(const NxVec3* impulse);
};

// True for an existing dynamic actor that is not kinematic.
bool IsDynamicActor(const NxActor* actor);

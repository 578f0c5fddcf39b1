// The two behaviours that hand an entity's body to the physics ragdoll: the
// die behaviour (a death animation when the killing blow names one, then the
// ragdoll simulated, the hit bones pushed, the body let settle and at last
// removed) and the critical-damage behaviour (knocked down limp, lying a
// while, then standing up with an animation chosen by how the body lies).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/AlarmTimer.h"
#include "entity/behaviours/Behavior.h"
#include "entity/brains/EventQueue.h"
#include "base/winapi/d3dx_math.h"

class CDieBehavior : public CBehavior {
 public:
  // For loading: no request (the loaded one takes its place).
  CDieBehavior();
  // Copies the request (an empty one for null); every push direction is
  // thrown slightly upward.
  explicit CDieBehavior(const CDeathRequestEvent* request);
  ~CDieBehavior() override = default;

  void Start() override;
  bool Update() override;
  bool HandleEvent(CEvent& event) override;
  void DebugDisplay() override;
  void Serialize(EntityArchive& ar) override;
  // Asked by the ragdoll's contact filter: no level object is bound.
  bool IsBodyReady() const { return objectIndex != -1; }

  enum State : uint32_t { kNone = 0, kDeathAnimation = 1, kSwitchWait = 2, kReleased = 3, kFalling = 4, kLying = 5 };

  float elapsed = 0.0f;
  std::unique_ptr<CDeathRequestEvent> request;
  uint32_t state = kNone;
  uint8_t started = 0;
  uint8_t ragdollFlags[3] = {0, 0, 0};
  CAlarmTimer removalTimer;
  CAlarmTimer switchTimer;
  CAlarmTimer fallTimers[2];
  D3DXVECTOR3 deathPosition{0, 0, 0};
  int32_t objectIndex = -1;

 private:
  void ReleaseBody();
  void PushBones();
  void RemovalStep();
  // Releases the ragdoll and switches the entity off: the body is gone.
  void RemoveBody();
  // A combustible body burning away: gone once its burn value reaches -2.
  void BurnAway();
  void Settle();
};

class CCriticalDamageBehavior : public CBehavior {
 public:
  CCriticalDamageBehavior();
  explicit CCriticalDamageBehavior(const CDamageEvent::TDesc& damage);
  ~CCriticalDamageBehavior() override;

  void Start() override;
  bool Update() override;
  bool HandleEvent(CEvent& event) override;
  void DebugDisplay() override;
  void Serialize(EntityArchive& ar) override;

  std::string standUpKind;
  uint32_t state = 0;
  CEntity* savedTarget = nullptr;
  CAlarmTimer lieTimer;
  CDamageEvent::TDesc damage;
};

// Switches the person's ragdoll from following the model to the simulation
// (built at the person's pose when it does not exist yet); false when the
// person has no ragdoll to switch.
bool SwitchPersonRagdollOn(CEntity* entity);

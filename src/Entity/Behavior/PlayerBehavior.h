// The Player behaviour (type 17): the hero's behaviour. The player controller
// steers the hero, so it steers nothing; it holds the hero's behaviour slot
// (queued requests never replace it) and, when a death request reaches it
// outside god mode, switches the hero's movement, perception and brains off.
// With "webdebug" on it draws the part of the waypoint web the hero reaches.
#pragma once

#include <cstdint>

#include "Entity/Behavior/Behavior.h"

class CPlayerBehavior : public CBehavior {
 public:
  CPlayerBehavior() {
    typeId = 17;
    className = "CPlayerBehavior";
    interruptible = 0;
  }

  void Start() override { dead = 0; }
  bool Update() override;
  bool HandleEvent(CEvent& event) override;
  void DebugDisplay() override { DrawLabelText("Player"); }
  void Serialize(EntityArchive& ar) override;
  // Deactivates the mover post-update, mover, perception and brain
  // abilities (those the hero has) and marks the hero dead.
  void SwitchOff();

  int32_t dead = 0;
  int32_t reserved1 = -1;
  int32_t reserved2 = -1;
};

// The Fear behaviour (type 16): a frightened person shouts "Fear", runs to
// a web node the feared entity cannot see and cowers there with its fear
// animation; it runs again when the feared entity is in view at the end of
// a cowering round, or at once when it hears a noise while cowering. The
// fear ends when the feared entity has not been perceived for 10 seconds.
#pragma once

#include <cstdint>

#include "Entity/AlarmTimer.h"
#include "Entity/Behavior/Behavior.h"

class CMoveBehavior;

class CFearBehavior : public CBehavior {
 public:
  enum State : int32_t { kFlee = 0, kFleeing = 1, kCowering = 2 };
  static constexpr float kCalmDownSeconds = 10.0f;

  // Used when loading: the timer running with nothing else set.
  CFearBehavior();
  // The entity to fear; the entity list's player when null.
  explicit CFearBehavior(CEntity* feared);
  ~CFearBehavior() override;

  bool Update() override;
  bool HandleEvent(CEvent& event) override;
  void Reattach(CEntity* entity) override;
  void DebugDisplay() override { DrawLabelText("Fear"); }
  void Serialize(EntityArchive& ar) override;

  int32_t state = kFlee;
  CMoveBehavior* move = nullptr;
  CAlarmTimer calmDown;
  CEntity* feared = nullptr;
  int32_t fearedID = -1;
  uint8_t fearedIsPlayer = 0;

 private:
  bool Perceives() const;
  void Flee();
  void Cower();
};

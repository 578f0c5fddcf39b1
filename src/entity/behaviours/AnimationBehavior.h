// Two behaviours that play one animation on their owner and end when it has
// played: the animation behaviour (a named entry of the owner's mapping, or in
// loop mode a weighted pick from a folder of the mapping, again and again),
// and the suffer-animation behaviour (the hit reaction a suffer event
// describes: block, fatality, death-style or plain suffer animation).
#pragma once

#include <cstdint>
#include <string>

#include "entity/behaviours/Behavior.h"
#include "entity/brains/EventQueue.h"

class CAnimationBehavior : public CBehavior {
 public:
  // For loading: no name, loop off, root motion off.
  CAnimationBehavior();
  CAnimationBehavior(const std::string& animation, bool loop);

  // The frame the animation starts at (scripts set it before queueing).
  void SetStartFrame(float frame) {
    startFrame = frame;
    startFrameSet = true;
  }

  void Start() override;
  bool Update() override;
  void Absorb(CBehavior* newer) override;
  void DebugDisplay() override;
  void Serialize(EntityArchive& ar) override;

  bool rootMotion = false;
  bool secondFlag = false;
  std::string animationName;
  bool loop = false;
  float startFrame = 0.0f;
  bool startFrameSet = false;
  int32_t state = 0;

 private:
  void StartAnimation();
  bool Step();
};

class CAnimationSufferBehavior : public CBehavior {
 public:
  // A default suffer event (the factory's and the loader's).
  CAnimationSufferBehavior();
  CAnimationSufferBehavior(CEntity* attacker, const CSufferEvent* event);
  ~CAnimationSufferBehavior() override;

  void Start() override { state = 0; }
  bool Update() override;
  void Absorb(CBehavior* newer) override;
  void Reattach(CEntity* entity) override;
  void DebugDisplay() override;
  void Serialize(EntityArchive& ar) override;

  CEntity* attacker = nullptr;
  uint32_t attackerId = 0xFFFFFFFFu;
  CSufferEvent event;
  int32_t state = 0;

 private:
  void StartAnimation();
};

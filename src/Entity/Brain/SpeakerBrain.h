// The speaker brain: an entity's phrases. Brains, behaviours, animation
// commands and the kill operation post a speaker event whose sender and
// target are the speaking entity; this brain plays a sound of the entity's
// sound set of that name through the audio helper, keeps a two-second
// cool-down so that the entity does not chatter, and keeps the sounds it
// started so that they can be stopped (a death cuts the last phrase short).
#pragma once

#include <vector>

#include "Entity/AlarmTimer.h"
#include "Entity/Brain/Brain.h"

class SoundSource;

class CSpeakerBrain : public CBrain {
 public:
  CSpeakerBrain();
  // Plays the phrase of a speaker event; every speaker event is handled,
  // whether a sound played or not.
  bool OnEvent(CEvent& event) override;
  // Forgets the sounds that have finished playing.
  void Update() override;
  // Stops every phrase still in the list (they leave it at later updates).
  void StopSpeaking();
  const std::vector<SoundSource*>& Playing() const { return playing; }

  // Seconds between two unforced phrases.
  static constexpr float kCoolDown = 2.0f;

  CAlarmTimer coolDown;

 private:
  // The sound system owns the sources; the brain only refers to them.
  std::vector<SoundSource*> playing;
  // The sound generation the pointers were taken under: once the sound
  // system frees its sources, the list points at nothing.
  uint32_t generation = 0;
};

// The owner's speaker brain, null without one.
CSpeakerBrain* SpeakerBrainOf(CEntity* entity);
// Stops the entity's phrases when it has a speaker brain.
void StopEntitySpeaking(CEntity* entity);

// Enters "Speaker" in the brain factory.
void RegisterSpeakerBrain();

// The hero's breathing when badly hurt: a light breath below half health and
// a heavy one below 15, one breath at a time, at the viewer. The sounds are
// registered with each level; Update runs once per drawn frame of play.
#pragma once

#include <cstdint>

// The hero's health as the entities keep it (the RPG hit points), bound by the
// application at start-up. heroHealth answers false when there is no hero;
// unbound or without a hero the breathing follows HeroHealthValue.
struct HeroBreathingHooks {
  bool (*heroHealth)(float* health) = nullptr;
};
void SetHeroBreathingHooks(const HeroBreathingHooks& hooks);

// The saved health value of the hero state (100 at the start).
extern float HeroHealthValue;

struct HeroBreathing {
  static constexpr int kVoiceCount = 5;
  static constexpr int kLight = 0;
  static constexpr int kHeavy = 1;
  // "sounds/persons/voices_hero/special/dih_01.wav" .. "dih_05.wav"; only
  // the first two (light, heavy) are played. -1 for none.
  static int32_t voices[kVoiceCount];
  // Registers the five sounds (3D, 0 to 1000, at the viewer).
  static void Load();
  // Below 50 the light breath, below 15 the heavy one, each started only
  // when neither is playing.
  static void Update();
  // The health the breathing follows now.
  static float Health();
};

// The hero's breathing when badly hurt: a light breath below half health
// and a heavy one below 15, one breath at a time, at the listener.
#pragma once

#include <cstdint>

class HeroBreathing {
 public:
  // With each level: registers the five breathing sounds (the first two play).
  static void Load();
  // Once a frame.
  static void Update();
  // The hero's health the breathing follows (100 while unbound).
  static void SetHealthSource(float (*health)());

  static int32_t voices[5];
};

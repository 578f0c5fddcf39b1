// The two text channels over the running game: the message line near the top
// of the screen (engine messages and level help texts) and the dialog line,
// a subtitle from "txt/dialogs.txt" in a dark band at the bottom while its
// voice ("sounds/persons/dialogs/NNNN.wav") plays at the speaking person.
// Driven once a frame by UpdateHudMessages; cleared at every level load.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kHudLineCapacity = 1024;  // characters, the terminator included

struct HudMessageLineRecord {
  char16_t text[kHudLineCapacity] = {};
  int32_t length = 0;
  float start = 0.0f;
  float duration = 0.0f;
  int32_t active = 0;
  int32_t helpEntry = -1;
};
extern HudMessageLineRecord HudMessageLine;

struct DialogLineRecord {
  char16_t text[kHudLineCapacity] = {};
  int32_t length = 0;
  int32_t entry = -1;
  int32_t person = -1;
  float start = 0.0f;
  int32_t lineCount = 1;
};
extern DialogLineRecord DialogLine;

// Seconds a message of `length` characters stays: length x perCharacter,
// and 4 when that is below 5.
float HudLineDuration(int32_t length, float perCharacter);

// The clock the lines are timed by (game time; tests may set their own).
float HudClock();
void SetHudClockForTests(float (*clock)());

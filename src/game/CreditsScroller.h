// The credits: lines of "txt/credits.txt" (UTF-16LE after a 2-byte byte-order
// mark) rise from the bottom of the screen over the darkened menu, one new
// line every 32 pixels of travel, looping through the file while the credits
// stay open. While they run the menu music path names the final-titles track.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int kCreditsSlots = 100;
constexpr int kCreditsLineUnits = 256;

struct CreditsScroller {
  std::FILE* file = nullptr;
  int ringSize = 0;
  uint8_t active[kCreditsSlots] = {};
  float y[kCreditsSlots] = {};
  char16_t text[kCreditsSlots][kCreditsLineUnits] = {};
  uint8_t nextSlot = 0;
  float timer = 0.0f;
};

// The one scroller the menu runs.
CreditsScroller& Credits();

// Clears the slots for the screen height, opens the credits file (a log row
// names it when it cannot be opened) and switches the menu music path.
void StartCredits();
// Closes the file and restores the menu music path.
void CloseCredits();
// The next line (at most 255 units and a terminator; its line end kept),
// starting over at the file's first line after the last. Empty without a file.
void ReadCreditsLine(char16_t* buffer);
// Starts a new line when the timer runs out, then hands every active line to
// drawLine (may be null) and moves it up by `speed` pixels.
void StepCredits(float speed, void (*drawLine)(const char16_t* text, float y) = nullptr);
// Once per frame while the credits are open: darkens the frame and draws the
// lines, then steps them.
void DrawCredits();

// The credits: lines of "txt/credits.txt" rise over the darkened menu
// picture while the final-titles music plays; the menu music path that the
// music player reads in menus.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int kCreditsSlots = 100;
constexpr int kCreditsLineUnits = 256;
// Pixels of travel between two lines.
constexpr float kCreditsLineSpacing = 32.0f;

struct CreditsScrollerState {
  std::FILE* file = nullptr;  // "txt/credits.txt" while the credits run
  int32_t ringSize = 0;       // slots in use: screen height / 30, at most 100
  uint8_t active[kCreditsSlots] = {};
  float y[kCreditsSlots] = {};
  char16_t text[kCreditsSlots][kCreditsLineUnits] = {};
  uint8_t nextSlot = 0;  // slot that takes the next line
  float timer = 0.0f;    // counts down to the next line
};
extern CreditsScrollerState CreditsScroller;

// Slots in use for a screen height: height / 30 truncated, at most 100 (and
// at least 1).
int32_t CreditsRingSize(float screenHeight);

// Opens the credits file and switches the menu music path.
void StartCredits();
// One frame of the scrolling credits.
void DrawCredits();
// Closes the credits file and restores the menu music path.
void CloseCredits();
// Reads the next line of the credits file (UTF-16LE after a 2-byte mark) into
// `buffer`: at most 255 units, the line end kept, terminated; at the end of
// the file it starts again from the first line. False (an empty buffer) when
// no file is open or it holds no text.
bool ReadCreditsLine(char16_t buffer[kCreditsLineUnits]);
// The same on any open file (the credits reader itself): the number of units
// read (a line may hold a zero unit), 0 for none.
int ReadCreditsLineFrom(std::FILE* file, char16_t buffer[kCreditsLineUnits]);

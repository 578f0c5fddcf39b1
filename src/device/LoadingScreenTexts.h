// The texts the level file puts on the loading screen: its help text (the
// HELPTXT entry of the system texts), published by the level-file read on
// the level-load thread and drawn by the loading screen on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The help text of the level being loaded; an empty text removes it.
void SetLoadingScreenHelpText(const char16_t* text);

// Where the help text stands on the 1024 x 768 loading screen (below the
// loading text) and its colour.
constexpr int kHelpTextLeft = 0, kHelpTextTop = 740, kHelpTextRight = 1024, kHelpTextBottom = 768;
constexpr unsigned kHelpTextColour = 0xFFC0C0C0u;

// A text the level file places on the loading screen (1024 x 768 pixels).
struct LevelScreenText {
  int left = 0, top = 0, right = 0, bottom = 0;
  uint32_t colour = 0xFFFFFFFFu;
  std::u16string text;
};
// A copy of the loading-screen texts of the level being loaded.
std::vector<LevelScreenText> GetLevelScreenTexts();

// The menu state and the older sprite menu: a column of sliding sprite
// buttons over a full-screen picture, with its save and load pages
// (game/SaveLoadPage.h), options page, credits and new-game start. It runs
// while the widget interface is off (console "gui" 0); otherwise the menu
// state machine drives the front-end menu.
#pragma once

#include <cstdint>

// One sliding sprite button.
struct MenuButton {
  float outX = 0.0f, inX = 0.0f;  // slid-out (hidden) and slid-in (shown) x, pixels
  int hitRect[4] = {0, 0, 0, 0};  // hover area x1, y1, x2, y2, pixels
  int normalSprite = 0, highSprite = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  uint8_t textMode = 0;
  char16_t text[64] = {};
  float x = 0.0f, y = 0.0f;
  uint32_t colour = 0xFFFFFFFFu;
  uint8_t highlighted = 0;
  MenuButton* linked = nullptr;  // the button whose highlight this one controls
  uint8_t hoverDriven = 0;
  uint8_t enabled = 0;
  float speed = 10.0f;  // pixels per frame at 30 frames a second
  uint8_t slideOut = 0;
  uint8_t blend = 0;

  // Positions in the 1024 x 768 virtual screen, stored in screen pixels;
  // rect may be null (no hover area).
  void Init(const int* rect, float startX, float y, float outX, float inX, int normalSprite, int highSprite,
            bool hoverDriven);
  // Enabled and the cursor within the hover area, edges included.
  bool IsMouseOver() const;
  // Slides by the frame factor, then draws.
  void Update();
};

constexpr int kMenuButtonCount = 64;
// The main menu: rows 0-7 plain bars, 10-17 hover bars, 20-27 labels.
extern MenuButton MainMenuButtons[kMenuButtonCount];

enum SpriteMenuEntry {
  kEntryNewGame = 0,
  kEntryLoadGame = 1,
  kEntrySaveGame = 2,
  kEntryOptions = 3,
  kEntryMultiplayer = 4,
  kEntryContinue = 5,
  kEntryCredits = 6,
  kEntryExit = 7,
};

void InitMainMenuButtons();
// Set whenever the main menu's buttons must be laid out afresh.
extern bool MainMenuRebuild;
// Runs the action of a main menu entry.
void ChooseMainMenuEntry(int entry);
// The hover bar under the mouse that was clicked at this poll (-1 for none);
// plays the hover sound once per change of the bar under the mouse.
int MainMenuHoverStep();
// The bar the mouse was last over (0 when none).
int LastHoveredMenuEntry();
// The sprite menu runs (the widget interface is off).
bool SpriteMenuRuns();
// A level is loaded and may be resumed or saved (saving is not forbidden).
bool GameResumable();

// Replaces every backslash of the text by a slash, in place.
void ToForwardSlashes(char* path);

// What the sprite menu reaches above its layer: waking the game worker when
// play resumes.
struct SpriteMenuHooks {
  void (*wakeGameWorker)() = nullptr;
};
void SetSpriteMenuHooks(const SpriteMenuHooks& hooks);

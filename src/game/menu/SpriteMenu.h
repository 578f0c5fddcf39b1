// The older sprite menu: a column of sliding sprite buttons over a
// full-screen picture, with its own save and load pages, options page,
// credits and new-game start. The menu state machine runs it while the
// widget layer's manager does not exist (before the first level, on a frame
// path that does not set the game object up for the menus); otherwise it
// drives the front-end menu.
#pragma once

#include <cstdint>
#include <string>

// One sliding sprite button. Positions are screen pixels (the layout is
// given on the 1024 x 768 virtual screen and scaled once, at Init).
struct MenuButton {
  float outX = 0.0f;  // slid-out (hidden) x
  float inX = 0.0f;   // slid-in (shown) x
  int32_t hitRect[4] = {0, 0, 0, 0};  // x1, y1, x2, y2 of the hover area
  int32_t normalSprite = 0;
  int32_t highSprite = 0;
  float scaleX = 1.0f;  // screen width / 1024 at Init
  float scaleY = 1.0f;  // screen height / 768 at Init
  uint8_t textMode = 0;  // draw `text` instead of a sprite
  char16_t text[64] = {};
  float x = 0.0f;
  float y = 0.0f;
  int32_t colour = -1;  // ARGB colour factor, white by default
  uint8_t highlighted = 0;
  uint8_t hasLinked = 0;
  MenuButton* linked = nullptr;  // the button whose `highlighted` this one controls
  uint8_t hoverDriven = 0;       // slides in only while the mouse is over hitRect
  uint8_t enabled = 0;
  float speed = 10.0f;  // pixels per frame at 30 frames a second
  uint8_t slideOut = 0;
  uint8_t blend = 0;  // blend kind of DrawScreenImage

  // hitRect null: no hover area. Positions on the 1024 x 768 screen.
  void Init(const int32_t* hitRect, float startX, float y, float outX, float inX, int32_t normalSprite,
            int32_t highSprite, bool hoverDriven);
  // Enabled and the cursor inside hitRect, edges included.
  bool IsMouseOver() const;
  // Slides, then draws.
  void Update();
};

constexpr int kMenuButtonCount = 64;
// The main menu's buttons: rows 0-7 the plain bars, 10-17 the hover bars,
// 20-27 the labels of its eight entries.
extern MenuButton MainMenuButtons[kMenuButtonCount];
// Set when the main menu must be laid out again before it is drawn.
extern bool MainMenuRebuild;

// Lays out the main menu's buttons and their sprites.
void InitMainMenuButtons();
// Replaces every backslash by a slash, in place (null is ignored).
void ToForwardSlashes(char* path);

// The sprite menu's save (MenuState 2) and load (3) pages.
void RunSaveLoadMenu();
// Set while the save and load page must lay itself out afresh.
extern bool SaveLoadPageStale;

// The legacy menu's textures, loaded when the menu is first drawn and
// released when play resumes.
void LoadLegacyMenuTextures();

// A line of the older screens' text, placed on the 1024 x 768 virtual screen
// and drawn in the main font: left-aligned at (x, y), centred in x..x+width
// (align 1) or right-aligned at x+width (align 2). Nothing without the font.
void DrawLegacyMenuText(const char16_t* text, float x, float y, uint32_t colour, float width = 0.0f, int align = 0);

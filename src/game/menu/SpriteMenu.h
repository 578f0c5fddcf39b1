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

// --- the sprite menu's state, read by its pages and the tests ---
// Set when the new-game entry was chosen.
extern bool SpriteMenuNewGame;
// The hover bar (0..7) under the mouse at the last frame, -1 for none.
extern int32_t SpriteMenuHovered;
// Plays a menu sound (PlayMenuSound; replaceable, e.g. to count the sounds).
extern void (*SpriteMenuSound)(int id);
// The sprite menu's own textures: interface slot 3 (the menu picture), on
// top of the slots ReleaseLegacyMenuTextures empties.
constexpr int kSpriteMenuPictureSlot = 3;
// The textures LoadLegacyMenuTextures reads.
constexpr const char* kSpriteMenuTexture = "textures/Interface/sprite_menu.dds";
constexpr const char* kSpriteMenuPicture = "textures/Interface/sprite_menu_back.dds";
constexpr const char* kSpriteSaveLoadTexture = "textures/Interface/save_load.dds";
// Releases every texture of the sprite menu (when play resumes).
void ReleaseSpriteMenuTextures();
// Acts on entry 0..7 of the main menu as a click on it does.
void ChooseSpriteMenuEntry(int entry);

// The save and load page: the selected slot (1..14; 1 at start), the page
// layout on the 1024 x 768 virtual screen and the page's actions.
extern int32_t SaveLoadSelectedSlot;
constexpr int kSaveLoadRows = 14;
struct SaveLoadRect {
  float x1, y1, x2, y2;  // virtual screen, edges included
};
struct SaveLoadPage {
  SaveLoadRect rows[kSaveLoadRows];
  std::u16string captions[kSaveLoadRows];  // line 202 + n of system.txt, or 218
  SaveLoadRect action;  // load or save
  SaveLoadRect back;
  std::u16string timeText;  // the selected slot's last.sav time, empty without
};
extern SaveLoadPage SaveLoadLayout;
// Lays the page out afresh (captions, the selected slot's time text).
void BuildSaveLoadPage();
// The row 1..14 that holds the virtual-screen point, 0 when none does.
int SaveLoadRowAt(float x, float y);
// Selects slot n and loads its preview.
void SelectSaveLoadSlot(int32_t slot);
// The load page's action: false (back to the main page) without a header.
bool LoadSelectedSpriteSlot();
// The save page's action: false when nothing was saved.
bool SaveSelectedSpriteSlot();

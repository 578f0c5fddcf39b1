// The sprite menu's options page: key bindings, mouse, video and sound
// settings with small legacy controls (check boxes, sliders, key fields),
// and the gamma ramp the front-end menu's gamma bar uses too.
#pragma once

#include <cstdint>

#include "game/menu/SpriteMenu.h"

// A check box: toggled by a click inside its rectangle (screen pixels), it
// writes 1 or 0 to its setting.
struct OptionsCheckBox {
  uint8_t used = 0;
  uint8_t enabled = 0;
  uint8_t checked = 0;
  int32_t* setting = nullptr;
  int32_t rect[4] = {0, 0, 0, 0};  // x1, y1, x2, y2
  int32_t label = 0;              // entry of "txt/system.txt"
};

// A slider from 0 to `maximum`: a minus box, a bar and a plus box.
struct OptionsSlider {
  uint8_t used = 0;
  uint8_t enabled = 0;
  int32_t maximum = 0;
  int32_t value = 0;
  int32_t* setting = nullptr;
  float x = 0.0f, y = 0.0f;  // screen pixels
  float barX = 0.0f;         // x + 20
  float barLength = 186.0f;
  int32_t label = 0;
};

// A key field: a click makes it wait for a key, which it then takes.
struct OptionsKeyField {
  uint8_t used = 0;
  uint8_t enabled = 0;
  uint8_t* key = nullptr;  // the key byte it edits
  float x1 = 0.0f, y = 0.0f, x2 = 0.0f;  // screen pixels
  float timer = 0.0f;                    // 0 idle, else frames left before a key is taken
  int32_t label = 0;
  uint32_t colour = 0xFFFFFFFFu;  // label colour
  uint8_t boxed = 0;              // label centred between x1 and x2
  uint8_t flag = 0;
  float lineHeight = 16.0f;  // screen pixels
};

constexpr int kOptionsCheckBoxCount = 16;
constexpr int kOptionsSliderCount = 8;
constexpr int kOptionsKeyFieldCount = 64;
extern OptionsCheckBox OptionsCheckBoxes[kOptionsCheckBoxCount];
extern OptionsSlider OptionsSliders[kOptionsSliderCount];
extern OptionsKeyField OptionsKeyFields[kOptionsKeyFieldCount];

// The page's tabs: three of key bindings, video and sound.
constexpr int kOptionsTabVideo = 3;
constexpr int kOptionsTabSound = 4;
// The page's buttons: 10 video tab, 11 sound tab, 12 controls tab (tab 0),
// 13-15 the three key tabs, 16 OK, 17 back.
extern MenuButton OptionsPageButtons[kMenuButtonCount];
constexpr int kOptionsButtonVideo = 10;
constexpr int kOptionsButtonSound = 11;
constexpr int kOptionsButtonControls = 12;
constexpr int kOptionsButtonKeys = 13;
constexpr int kOptionsButtonOk = 16;
constexpr int kOptionsButtonBack = 17;

// The working copies the key and mouse controls edit until OK: the action
// keys, the mouse sensitivity on the slider's 0..100 scale and the mouse
// inversion flag.
extern uint8_t OptionsKeyCopy[128];
extern int32_t OptionsMouseSpeedCopy;
extern int32_t OptionsMouseInvertCopy;
// The current tab (0..4).
extern int32_t OptionsTab;
// The choice the new-game page's three check boxes share.
extern int32_t NewGameChoice;

// The square render target the shadow quality selects (64, 128, 256 or 512
// texels) and its viewport.
extern int32_t OptionsRenderTargetSize;

// Opens the page (the sprite menu's options entry).
void InitOptionsPage();
// The page's frame step (MenuState 5).
void OptionsPageStep();
// Frees every control and adds those of tab 0..4.
void BuildOptionsTab(int tab);
// Frees every check box, slider and key field.
void ClearOptionsControls();
// The first free entry of the table, the setting's value copied and the
// position on the 1024 x 768 screen scaled; -1 when the table is full or the
// setting is null.
int AddCheckBox(int32_t* setting, float x, float y, float width, float height, int32_t label);
int AddSlider(int32_t* setting, int32_t maximum, float x, float y, int32_t label);
int AddKeyField(uint8_t* key, float x1, float y, float x2, int32_t label);
// Applies the video and sound settings.
void ApplyVideoOptions();
// Sets the gamma from a percent value (at most 75).
void SetGammaPercent(int32_t percent);

// The mouse sensitivity slider's 0..100 and the mouse speed setting, kept
// within what the settings loader accepts (0.51 to 1.5, the front-end menu's
// mouse bar's range).
float MouseSpeedFromSlider(int32_t value);
int32_t MouseSliderFromSpeed(float speed);

// The sprite menu's options page (menu state 5): five tabs of small legacy
// controls drawn with the bitmap font that edit "config.cfg"'s settings.
// Tabs 0-2 bind action keys, 3 the video settings, 4 the sound. Key and
// mouse changes are made on copies and applied by OK; video settings change
// at once; Back restores the sound settings and the gamma. OK and Back write
// the settings file, so that what the page shows holds at the next start.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

struct OptionCheckBox {
  uint8_t used = 0, enabled = 0, checked = 0;
  int32_t* setting = nullptr;
  int rect[4] = {0, 0, 0, 0};  // x1, y1, x2, y2 in screen pixels
  int label = 0;               // entry of "txt/system.txt"
};

struct OptionSlider {
  uint8_t used = 0, enabled = 0;
  int32_t maximum = 0, value = 0;
  int32_t* setting = nullptr;
  float x = 0.0f, y = 0.0f;  // screen pixels
  float barX = 0.0f;         // x + 20
  float barLength = 186.0f;
  int label = 0;
};

struct OptionKeyField {
  uint8_t used = 0, enabled = 0;
  uint8_t* key = nullptr;  // the byte of the key working copy it edits
  float x1 = 0.0f, y = 0.0f, x2 = 0.0f;
  float timer = 0.0f;  // 0 idle; above 0 waiting for a key
  int label = 0;
  uint32_t colour = 0xFFFFFFFFu;
  uint8_t boxed = 0, flag = 0;
  float lineHeight = 16.0f;
};

constexpr int kOptionCheckBoxCount = 16;
constexpr int kOptionSliderCount = 8;
constexpr int kOptionKeyFieldCount = 64;

struct OptionsPageState {
  OptionCheckBox checkBoxes[kOptionCheckBoxCount];
  OptionSlider sliders[kOptionSliderCount];
  OptionKeyField keyFields[kOptionKeyFieldCount];
  uint8_t keys[128] = {};    // working copy of ActionKeyTable
  int32_t mouseSpeed = 0;    // slider position 0..100 of the mouse speed
  int32_t openMouseSpeed = 0;
  int32_t mouseInvert = 0;   // copy of MouseInvert
  // Taken when the page opens, put back by Back.
  int32_t savedSoundVolume = 0, savedDynamicMusicVolume = 0, savedMusicVolume = 0, savedMusicOn = 0,
          savedGamma = 0;
  int32_t tab = 0;
  int32_t builtTab = -1;
};
OptionsPageState& GetOptionsPage();

// Opens the page: takes the copies, applies the video options, loads the
// page's picture and lays out its buttons and the current tab.
void InitOptionsPage();
// One frame of the page (menu state 5).
void OptionsPageStep();
// Makes the tab (0..4) current: frees every control and adds the tab's.
void BuildOptionsTab(int tab);
void ClearOptionsControls();
// Take the first free entry of their table; nothing when it is full. The
// position is in the 1024 x 768 virtual screen.
OptionCheckBox* AddCheckBox(int32_t* setting, float x, float y, float width, float height, int label);
OptionSlider* AddSlider(int32_t* setting, int32_t maximum, float x, float y, int label);
OptionKeyField* AddKeyField(uint8_t* key, float x1, float y, float x2, int label);

// The page's buttons: Back restores the sound settings and the gamma, OK
// applies the keys and the mouse; both apply the video options, write the
// settings file and return to the main menu (state 1).
void OptionsBack();
void OptionsOk();

// Applies the video and sound settings: the shadow target size from the
// shadow quality, the gamma, the graphics options of the quality level and
// the music volume.
void ApplyVideoOptions();
// The square shadow target size the shadow quality chose (64..512).
int32_t OptionsShadowTargetSize();
// A video option changed on the page: the quality level becomes the page's
// own choice (5), so that the next start keeps the options as set.
void MarkVideoOptionChanged();

// The mouse speed slider (0..100) for a mouse speed, and back: the slider
// spans the speeds the settings file keeps (above 0.5 up to 2.0).
int32_t MouseSpeedToSlider(float speed);
float SliderToMouseSpeed(int32_t position);

// Slider value (0..maximum) for a press at screen x over the bar that starts
// at barX.
int32_t SliderValueAt(float cursorX, float barX, int32_t maximum);

// The gamma ramp of a percent (0..100): ramp[i] = (i / 255)^(1 - g / 100)
// x 255 x 256, the same table for red, green and blue.
void BuildGammaRamp(int32_t gamma, D3DGAMMARAMP* ramp);
// Limits the percent to 75, stores it in Gamma and sets the ramp on the
// device when it differs from the one applied last.
void SetGammaPercent(int32_t percent);
// The percent applied last (-1 before the first).
int32_t AppliedGammaPercent();

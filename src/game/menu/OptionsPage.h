// The sprite menu's options page: key bindings, mouse, video and sound
// settings with small legacy controls (check boxes, sliders, key fields),
// and the gamma ramp the front-end menu's gamma bar uses too.
#pragma once

#include <cstdint>

// Opens the page (the sprite menu's options entry).
void InitOptionsPage();
// The page's frame step (MenuState 5).
void OptionsPageStep();
// Frees every control and adds those of tab 0..4.
void BuildOptionsTab(int tab);
// Frees every check box, slider and key field.
void ClearOptionsControls();
// Applies the video and sound settings.
void ApplyVideoOptions();
// Sets the gamma from a percent value (at most 75).
void SetGammaPercent(int32_t percent);

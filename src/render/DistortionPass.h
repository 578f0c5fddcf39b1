// The screen distortion pass: the distortion texture drawn over the whole
// frame with the "EBM1" technique of the effects file, while
// DistortionEnabled is set (0 at start-up; the console variable "distortion"
// switches it, render/SceneSetup.h);
// while it is 0 the pass switches the radial blur and colour filter off.
#pragma once

#include <cstdint>

extern int32_t DistortionTexture;  // slot of the model texture table, -1 none
extern uint8_t DistortionEnabled;

// What the pass switches off while DistortionEnabled is 0 (the radial blur
// and colour filter of the post-processing passes, a layer above: bound at
// start-up).
void SetDistortionOffSwitches(void (*switchOff)());
// Level load: "textures/distort.bmp" (A8R8G8B8) into DistortionTexture.
void LoadDistortionTexture();
// Once a frame (fixed-function frame and the distortion target's pass).
// Answers whether the quad was drawn.
bool DrawDistortionPass();

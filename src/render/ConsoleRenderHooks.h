// What the console needs of the renderer: the effect reload command, the
// working copies of the HDR adaptation values and the free camera.
#pragma once

#include <string>

// "reloadfx" (defined with the effect sets, render/EffectSets.cpp).
float ReloadEffects(const char* name, const std::string& argument);

// Working copies of the console's "hdr_coeff", "hdr_max", "hdr_min" and
// "hdr_up", read by the HDR pass (the level loader also sets them).
extern float HdrAdaptCoeff;
extern float HdrAdaptMax;
extern float HdrAdaptMin;
extern float HdrAdaptUp;
// Copies the four console values into the working copies.
void ReloadHdrAdaptation();

// Puts the free camera at the current eye position.
void CopyEyeToFreeCamera();

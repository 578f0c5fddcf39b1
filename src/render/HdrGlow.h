// The glow of the shader path: a copy of the frame reduced 4 x 4, a bright
// pass above the level's threshold, a 5 x 5 blur, a 2 x 2 reduction and a
// separable bloom into the eighth-size bloom target the final scene pass adds
// over the picture. The targets belong to the main render objects:
//   screen copy     SceneTarget2        frame reduced 4 x 4  GlowQuarter
//   bright pass     GlowBright          bright pass blurred  GlowQuarterBorder
//   bloom source    GlowEighthBorder    final bloom          GlowEighth
//   bloom work      GlowEighthA, GlowEighthB
// Each step runs the techniques of "pshaders/hdr.psh"; a missing effect or
// target makes the step draw nothing, and the later steps still run.
#pragma once

#include "platform/d3d9/d3d9.h"

// The bright pass keeps what lies above this threshold (the console variable
// "hdr_glow", the level's "HDR_GLOW"); while night vision is on it is 100.
float BrightPassThreshold();
constexpr float kBrightPassOffset = 1.0f;

// The five steps, in the order the frame runs them.
// Copies the current target into the screen copy and reduces it 4 x 4 (the
// shader path; the fixed-function frame has nothing to copy into).
HRESULT DrawHdrGlow();
HRESULT DrawBrightPass();
HRESULT BlurBrightPass();
HRESULT DownScaleToBloomSource();
HRESULT DrawBloom();
// All five.
void RunHdrGlowChain();

// Working copies of the console's "hdr_coeff", "hdr_max", "hdr_min" and
// "hdr_up", read by the HDR pass (the level loader also sets them).
extern float HdrAdaptCoeff;
extern float HdrAdaptMax;
extern float HdrAdaptMin;
extern float HdrAdaptUp;
// Copies the four console values into the working copies.
void ReloadHdrAdaptation();

// The glow of the shader path: a copy of the frame reduced 4 x 4, a bright
// pass above the level's threshold, a 5 x 5 blur, a 2 x 2 reduction and a
// separable bloom into the eighth-size bloom target the final scene pass adds
// over the picture. The targets belong to the main render objects:
//   ScreenCopyTexture   the frame copied
//   SceneScaledTarget   the frame reduced 4 x 4
//   BrightPassTarget    the bright pass (one-pixel border)
//   BrightBlurTarget    the bright pass blurred 5 x 5 (one-pixel border)
//   BloomSourceTarget   the blurred bright pass reduced 2 x 2 (border)
//   BloomTargets[0]     the final bloom; [1] and [2] its work targets (border)
// Each step runs the techniques of "pshaders/hdr.psh"; a missing effect or
// target makes the step draw nothing, and the later steps still run.
#pragma once

#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9.h"

// The level's bright-pass threshold: the console variable "hdr_glow", set
// from the level's "HDR_GLOW". At kHdrGlowOffThreshold or above the frame
// runs no glow.
inline float& HdrGlowThreshold = cv::hdr_glow;
constexpr float kHdrGlowOffThreshold = 1.0f;
// While night vision is on the bright pass uses this threshold: nothing glows.
constexpr float kNightVisionBrightPassThreshold = 100.0f;
// The threshold the bright pass uses now.
float BrightPassThreshold();
constexpr float BrightPassOffset = 1.0f;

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

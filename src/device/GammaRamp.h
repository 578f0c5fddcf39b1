// The display gamma table built from the gamma setting (0 to 100): the
// start-up, the sprite menu's options page and the front-end menu's gamma
// bar share it.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

// ramp[i] = (i / 255) ^ (1 - gamma / 100) x 255 x 256, cut towards zero and
// kept within 0..65535; the same table for red, green and blue.
void BuildGammaRamp(int32_t gamma, D3DGAMMARAMP* ramp);

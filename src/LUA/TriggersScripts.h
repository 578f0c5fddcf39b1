// The level-object display switch that trigger actions call. Minimal home
// until the level-object script functions exist.
#pragma once

#include <cstdint>

// The script function "setNakDraw": shows or hides level object `object`.
void setNakDraw(int32_t object, bool draw);

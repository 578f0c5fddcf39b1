// The level-object script functions. Only the display switch is reached from
// the engine so far; it is a stand-in until those functions are built.
#pragma once

#include <cstdint>

// The script function "setNakDraw": shows or hides level object `object`.
void setNakDraw(int32_t object, bool draw);

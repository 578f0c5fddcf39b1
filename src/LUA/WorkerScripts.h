// Script-side services the game worker calls: the clamped frame time and the
// widget manager.
#pragma once

// FrameTime (seconds) clamped to at most 0.2.
float GetClampedFrameTime();

#include "LUA/SIManager.h"

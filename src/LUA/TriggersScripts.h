// Script-side operations that trigger actions call. Minimal homes until the
// script runtime exists.
#pragma once

#include <cstdint>

// Activates the named script object of the script factory.
void ActivateScriptObject(const char* name, int32_t flag);
// The script function "setNakDraw": shows or hides level object `object`.
void setNakDraw(int32_t object, bool draw);

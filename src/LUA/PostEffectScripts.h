// The script functions of the screen fader, the post-effect switches and the
// sepia tint. A switch's flag may be a boolean or a number (its low byte
// counts); a switch lasts for the next frame, so a script keeps an effect on
// by calling its switch every turn.
#pragma once

extern "C" {
#include <lua.h>
}

void RegisterPostEffectScriptFunctions(lua_State* L);

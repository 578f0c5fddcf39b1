// The script functions of program-wide game state that the engine-functions
// module leaves out: trigger activation, keys, the Escape guards and the
// main-menu request, the game field of view, the deferred-renderer switch,
// and the slow-motion switches of script sounds.
#pragma once

#include <cstdint>
#include <string>

struct lua_State;

// Trigger `index` running (flag non-zero) or stopped: -1 for a bad index; 0
// when it is to run and its conditions do not hold; else 1, and a trigger
// that starts anew begins at its first action.
int32_t setTriggerActive(uint32_t index, int32_t flag);
// The same, but a start also needs a repeat count of at least 1, which it
// uses up.
int32_t setTriggerActiveCheckCount(uint32_t index, int32_t flag);
// Escape neither opens the menu nor does anything while set; cleared, it
// stays ignored for two more seconds of frame time.
void disableMenuEscape(uint8_t flag);
// Asks for the main menu as an Escape press does (posted; no wait).
void gameMoveToMainMenu();

void RegisterGameStateFunctions2(lua_State* L);
const char* const* GameStateFunctionNames(size_t* count);

// The keys of the map screen: Tab shows and hides it in play, Escape hides it.
#pragma once

#include <cstdint>

// The map screen may open now: in play (no menu, no page screen, no video,
// the console closed, a level loaded and not starting).
bool MapScreenMayOpen();
// Shows the map screen when it may open, or hides it when it is shown.
void ToggleMapScreen();
// Hides the map screen: the flag cleared first, then its textures released.
void CloseMapScreen();
// The window's key-down of virtual key `key` (`repeat`: held down already).
// True when the map screen took the key (no further handling).
bool MapScreenKeyDown(int32_t key, bool repeat);

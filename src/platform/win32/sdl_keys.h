// Translation of SDL keyboard and text events into the window layer's terms:
// Win32 virtual-key codes for WM_KEYDOWN / WM_KEYUP and single code page 1251
// bytes for WM_CHAR (the engine's text handlers work on those bytes).
#pragma once

#include <cstdint>
#include <string>

// The virtual-key code of an SDL key (SDL_Scancode, SDL_Keycode), 0 when the
// key has none. Letters follow the layout when it produces a Latin letter and
// the key position otherwise (as Win32 does for Cyrillic layouts); the other
// keys follow their position.
int VirtualKeyFromSDL(int scancode, int keycode);

// The code page 1251 byte of a Unicode code point, or -1 when it has none.
// ASCII maps to itself.
int CodePointToCp1251(uint32_t codePoint);

// Converts UTF-8 text to code page 1251 bytes; characters without a byte and
// malformed sequences are dropped.
std::string Utf8ToCp1251(const char* utf8);

/*
 * Turns SDL key and text events into Windows virtual-key codes and code page 1251 bytes. A key is
 * looked up in up to three steps, the first hit winning: a Latin letter in the key code, the
 * physical position, then the key code as a fallback. Text takes a separate path: UTF-8 is decoded
 * one sequence at a time, and each code point is mapped to one byte or dropped. The tables are
 * constant and no state is kept between calls, so the functions can be called in any order.
 */
#include "platform/win32/sdl_keys.h"

#include <SDL.h>

namespace {

// Code points of the bytes 0x80..0xBF of code page 1251 (0 = no character).
const uint16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Several scan codes may share one virtual key: left and right Shift both give 0x10, and keypad
// Enter gives the same 0x0D as Return.
struct ScanVk {
  SDL_Scancode scan;
  int vk;
};

// Keys by position. Letters and digits are handled before this table.
const ScanVk kScanTable[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08}, {SDL_SCANCODE_TAB, 0x09},
    {SDL_SCANCODE_CLEAR, 0x0C}, {SDL_SCANCODE_RETURN, 0x0D},
    {SDL_SCANCODE_KP_ENTER, 0x0D}, {SDL_SCANCODE_LSHIFT, 0x10},
    {SDL_SCANCODE_RSHIFT, 0x10}, {SDL_SCANCODE_LCTRL, 0x11},
    {SDL_SCANCODE_RCTRL, 0x11}, {SDL_SCANCODE_LALT, 0x12},
    {SDL_SCANCODE_RALT, 0x12}, {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_CAPSLOCK, 0x14}, {SDL_SCANCODE_ESCAPE, 0x1B},
    {SDL_SCANCODE_SPACE, 0x20}, {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_PAGEDOWN, 0x22}, {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_HOME, 0x24}, {SDL_SCANCODE_LEFT, 0x25},
    {SDL_SCANCODE_UP, 0x26}, {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_DOWN, 0x28}, {SDL_SCANCODE_PRINTSCREEN, 0x2C},
    {SDL_SCANCODE_INSERT, 0x2D}, {SDL_SCANCODE_DELETE, 0x2E},
    {SDL_SCANCODE_LGUI, 0x5B}, {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D}, {SDL_SCANCODE_KP_0, 0x60},
    {SDL_SCANCODE_KP_1, 0x61}, {SDL_SCANCODE_KP_2, 0x62},
    {SDL_SCANCODE_KP_3, 0x63}, {SDL_SCANCODE_KP_4, 0x64},
    {SDL_SCANCODE_KP_5, 0x65}, {SDL_SCANCODE_KP_6, 0x66},
    {SDL_SCANCODE_KP_7, 0x67}, {SDL_SCANCODE_KP_8, 0x68},
    {SDL_SCANCODE_KP_9, 0x69}, {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_PLUS, 0x6B}, {SDL_SCANCODE_KP_MINUS, 0x6D},
    {SDL_SCANCODE_KP_PERIOD, 0x6E}, {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90}, {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, 0xBC}, {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE}, {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0}, {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC}, {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
};

// Keys by SDL key code, for events that carry no scan code.
struct KeyVk {
  SDL_Keycode key;
  int vk;
};
// Keypad digits and function keys are missing here because VirtualKeyFromKeycode computes them
// from ranges before it searches this table.
const KeyVk kKeyTable[] = {
    {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09},        {SDLK_RETURN, 0x0D},
    {SDLK_KP_ENTER, 0x0D},  {SDLK_ESCAPE, 0x1B},     {SDLK_SPACE, 0x20},
    {SDLK_PAGEUP, 0x21},    {SDLK_PAGEDOWN, 0x22},   {SDLK_END, 0x23},
    {SDLK_HOME, 0x24},      {SDLK_LEFT, 0x25},       {SDLK_UP, 0x26},
    {SDLK_RIGHT, 0x27},     {SDLK_DOWN, 0x28},       {SDLK_INSERT, 0x2D},
    {SDLK_DELETE, 0x2E},    {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B},
    {SDLK_KP_MINUS, 0x6D},  {SDLK_KP_PERIOD, 0x6E},  {SDLK_KP_DIVIDE, 0x6F},
    {SDLK_LSHIFT, 0x10},    {SDLK_RSHIFT, 0x10},     {SDLK_LCTRL, 0x11},
    {SDLK_RCTRL, 0x11},     {SDLK_LALT, 0x12},       {SDLK_RALT, 0x12},
    {SDLK_BACKQUOTE, 0xC0}, {SDLK_MINUS, 0xBD},      {SDLK_EQUALS, 0xBB},
};

int VirtualKeyFromScancode(int scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
  // SDL numbers the digit row 1 to 9 and then 0, so 0 needs its own test.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return '0';
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return 0x70 + (scancode - SDL_SCANCODE_F1);
  // SDL's scan codes for F13 to F24 do not follow directly on F12, while the virtual keys run on
  // from 0x7B to 0x7C; hence two ranges.
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return 0x7C + (scancode - SDL_SCANCODE_F13);
  for (const ScanVk& e : kScanTable)
    if (e.scan == scancode) return e.vk;
  return 0;
}

int VirtualKeyFromKeycode(int keycode) {
  if (keycode >= 'a' && keycode <= 'z') return keycode - 'a' + 'A';
  if (keycode >= '0' && keycode <= '9') return keycode;
  if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return 0x70 + (keycode - SDLK_F1);
  if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9) return 0x61 + (keycode - SDLK_KP_1);
  if (keycode == SDLK_KP_0) return 0x60;
  for (const KeyVk& e : kKeyTable)
    if (e.key == keycode) return e.vk;
  return 0;
}

}  // namespace

// On a French layout the key in the Q position reports 'a' and gives 'A'. On a Russian layout the
// key in the A position reports a Cyrillic code point, fails the letter test and gets 'A' from its
// position.
int VirtualKeyFromSDL(int scancode, int keycode) {
  // A layout that puts a Latin letter on the key names the key by it.
  if (keycode >= 'a' && keycode <= 'z') return keycode - 'a' + 'A';
  int vk = VirtualKeyFromScancode(scancode);
  if (vk == 0) vk = VirtualKeyFromKeycode(keycode);
  return vk;
}

// The result is an int so that -1 stays distinct from the byte 0xFF.
int CodePointToCp1251(uint32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  // The 64 letters from U+0410 to U+044F fill bytes 0xC0 to 0xFF in the same order: U+0416 becomes
  // 0xC6.
  if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(0xC0 + (cp - 0x0410));
  // The index is the byte's offset from 0x80: U+20AC sits at index 8 and returns 0x88.
  for (int i = 0; i < 64; ++i)
    if (kCp1251High[i] != 0 && kCp1251High[i] == cp) return 0x80 + i;
  return -1;
}

std::string Utf8ToCp1251(const char* utf8) {
  std::string out;
  if (!utf8) return out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    uint32_t cp;
    int extra;
    if (*p < 0x80) {
      cp = *p;
      extra = 0;
    } else if ((*p & 0xE0) == 0xC0) {
      cp = *p & 0x1F;
      extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0F;
      extra = 2;
    } else if ((*p & 0xF8) == 0xF0) {
      cp = *p & 0x07;
      extra = 3;
    } else {
      ++p;  // a stray continuation or invalid lead byte
      continue;
    }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      // The terminating zero also fails this test, so a sequence cut off by the end of the string
      // never reads past it.
      if ((*p & 0xC0) != 0x80) {
        ok = false;  // truncated sequence: resume at this byte
        break;
      }
      // Each continuation byte adds six bits: D0 96 starts as 0x10 and becomes 0x416.
      cp = (cp << 6) | (*p & 0x3F);
      ++p;
    }
    if (!ok) continue;
    // Without this, C1 81 would come out as 'A' and C0 80 would put a zero byte into the result.
    if (extra > 0 && cp < 0x80) continue;  // overlong form of an ASCII byte
    int b = CodePointToCp1251(cp);
    if (b >= 0) out.push_back(static_cast<char>(b));
  }
  return out;
}

/*
 * Applies one typed character to a zero-terminated buffer and clears TextEditFocus when editing
 * ends.
 */
#include "LUA/ScriptInterfaceEdit.h"

#include <cstring>

uint8_t TextEditFocus = 0;
char TextEditBuffer[256] = {};

void AppendEditChar(char* buffer, int size, char ch) {
  size_t len = strnlen(buffer, static_cast<size_t>(size));
  if (ch == 8) {
    if (len == 0)
      TextEditFocus = 0;
    else
      buffer[len - 1] = 0;
    return;
  }
  if (ch == 13) {
    TextEditFocus = 0;
    return;
  }
  // Keeps room for the final zero: with size 256, a character typed at length 254 fills index 254
  // and the zero index 255; at length 255 it is dropped.
  if (static_cast<int>(len) < size - 1) {
    buffer[len] = ch;
    buffer[len + 1] = 0;
  }
}

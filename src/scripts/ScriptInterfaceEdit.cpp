#include "scripts/ScriptInterfaceEdit.h"

#include <cstring>

#include "core/Console.h"

uint8_t TextEditFocus = 0;
char TextEditBuffer[256] = {};
uint8_t TextEditBackspace = 0;

void TypeIntoTextInput(char* buffer, int capacity, char ch) {
  // While the developer console is open it has the keyboard: what is typed
  // there (Enter and Backspace too) is not the text edit's.
  if (!buffer || capacity <= 0 || ConsoleOpen.load()) return;
  const size_t len = strnlen(buffer, static_cast<size_t>(capacity));
  if (ch == 8) {
    if (len > 0)
      buffer[len - 1] = 0;
    else if (TextEditFocus)
      TextEditBackspace = 1;
    return;
  }
  if (ch == 13) {
    TextEditFocus = 0;
    return;
  }
  if (static_cast<int>(len) < capacity - 1) {
    buffer[len] = ch;
    buffer[len + 1] = 0;
  }
}

void BeginTextInput() {
  TextEditFocus = 1;
  TextEditBuffer[0] = 0;
  TextEditBackspace = 0;
}

std::string TakeTypedText() {
  std::string typed(TextEditBuffer, strnlen(TextEditBuffer, sizeof TextEditBuffer));
  TextEditBuffer[0] = 0;
  return typed;
}

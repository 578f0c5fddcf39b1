// The shared text-edit buffer of the script interface's text edits.
#pragma once

#include <cstdint>

// Set while a text edit has the keyboard.
extern uint8_t TextEditFocus;
extern char TextEditBuffer[256];
// Backspace removes the last character or, on an empty buffer, ends editing;
// Enter ends editing; other characters are appended while the text is
// shorter than size - 1.
void AppendEditChar(char* buffer, int size, char ch);

// The shared keyboard text input of the script interface's text edits: the
// window procedure types filtered characters into the buffer while the
// text-input flag is on; a text edit takes them in its frame.
#pragma once

#include <cstdint>
#include <string>

// Set while a text edit has the keyboard.
extern uint8_t TextEditFocus;
extern char TextEditBuffer[256];
// Raised by Backspace on an empty buffer while input is on: the edit then
// removes the last character of its own text.
extern uint8_t TextEditBackspace;
// The typing step: Backspace removes the last buffered character (or raises
// the backspace flag on an empty buffer); Enter ends input; other
// characters are appended while the buffer holds fewer than capacity - 1.
// Nothing happens while the developer console is open (it takes the keys).
void TypeIntoTextInput(char* buffer, int capacity, char ch);
// The window procedure's name for the same step.
inline void AppendEditChar(char* buffer, int capacity, char ch) { TypeIntoTextInput(buffer, capacity, ch); }
// Starts input: flag on, buffer emptied.
void BeginTextInput();
// The buffered characters; the buffer is emptied.
std::string TakeTypedText();

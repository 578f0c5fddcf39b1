// Numbered text tables: UTF-16LE files under "txt/" (a 2-byte byte-order
// mark first, skipped by position) whose lines read "<number> <text>". Every
// text the player reads comes from one of them.
#pragma once

#include <cstddef>
#include <string>

// Entry `entry` of table `table` (read from the loose file on disk) into
// buffer: at most min(size - 1, 4095) units and a terminator; empty when the
// file or the entry is missing. The first line with the number wins;
// guillemets become '"', the en dash '-', the ellipsis one '.'.
void GetTextLine(const char* table, int entry, char16_t* buffer, size_t size);
// The same through a buffer of 1024 units.
std::u16string GetTextLineString(const char* table, int entry);
// Appends the whole text of a UTF-16 file (CR LF read as LF) to text. False,
// with text unchanged, when the file is missing, empty or holds more than
// 131070 characters.
bool ReadUnicodeTextFile(const char* path, std::u16string& text);

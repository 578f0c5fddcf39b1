// Numbered UTF-16 text tables: UTF-16LE files (a byte-order mark first) whose
// lines read "%d %s": an entry number, one blank, and the entry's text up to
// the end of the line.
#pragma once

#include <cstddef>

// Reads entry `entry` of the text table file `table` (opened through the
// resource manager) into buffer, at most size - 1 units and a terminator.
// A missing file or entry gives an empty text; of two lines with the same
// number the first counts.
void GetTextLine(const char* table, int entry, char16_t* buffer, size_t size);

// The game's UTF-16 text files whose characters get glyphs in every font atlas.
#pragma once

#include <cstdint>

// Number of UTF-16 code units a glyph table covers.
constexpr int kGlyphTableSize = 65536;

// The text files scanned when a font builds its atlas, in scan order.
constexpr int kGameTextFileCount = 28;
extern const char* const GameTextFiles[kGameTextFileCount];

// Marks in needed (kGlyphTableSize bytes) every character of a UTF-16 text
// file read from disk: the 2-byte byte-order mark is skipped, lines are read
// up to 5000 characters at a time, and each line counts up to its first
// character below 14 (line end or terminator). A missing file is skipped;
// false then.
bool ScanTextFileForGlyphs(const char* fileName, uint8_t* needed);

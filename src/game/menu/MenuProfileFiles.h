// The small files of the player profiles and the level list, read from bytes
// in memory so that their readers can be checked on any input: the 20-byte
// level result file, "curUser.info" and "scripts/levels.xml".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/Menu.h"

class XmlNode;

// Size of a level result file: time, rating, actionsRequired, actionsDone
// and award as little-endian signed 32-bit values.
constexpr size_t kLevelResultSize = 20;
// The most levels the level list takes from "scripts/levels.xml".
constexpr size_t kMaxLevelEntries = 256;
// The most bytes of "curUser.info" that are read (its first line).
constexpr size_t kMaxCurrentPlayerBytes = 1023;

// The five values of a result file; false when it holds fewer than 20 bytes
// (bytes after the 20th are not looked at).
bool ParseLevelResult(const void* data, size_t size, int32_t values[5]);
// The 20 bytes of a result file.
std::string EncodeLevelResult(const int32_t values[5]);

// The file name under which a level's result is kept in the player's folder:
// the level path relative to the levels folder (with or without "levels/"
// in front, lower case, '/' separators), its folders joined to the name by
// '_': "levels/episod_1/droom.txt" and "episod_1/droom.txt" both give
// "episod_1_droom.txt", "levels/demo.txt" gives "demo.txt". Empty for a path
// that leaves the levels folder or names no file.
std::string LevelResultFileName(const std::string& levelPath);

// The player name held by the bytes of "curUser.info": its first line (at
// most 1023 bytes) without the line end, widened from the narrow form. False
// when that is no valid player name (IsValidPlayerName).
bool ParseCurrentPlayerFile(const std::string& bytes, std::u16string& name);

// The narrow form of a player name (its folder name) and back.
std::string PlayerNameToNarrow(const std::u16string& name);
std::u16string PlayerNameFromNarrow(const std::string& name);

// Leading decimal number of an attribute value: white space and a sign are
// taken, reading stops at the first non-digit; 0 without digits. Clamped to
// the int range.
int ParseLeadingNumber(const std::string& text);

// The entries of a parsed level list: one per child of `root`, in order,
// with levelPath, icon, iconInactive and the caption lines (entries of
// "txt/dialogs.txt") filled; at most kMaxLevelEntries (a longer list gets a
// log row naming `sourceName`).
std::vector<LevelEntry> ReadLevelList(const XmlNode& root, const char* sourceName);

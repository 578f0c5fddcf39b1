// The tool text files: the tools' texts and values in "txt/tools.txt"
// (UTF-16LE with a byte-order mark, read as 16-bit units) and the tool names
// of "tools/tools_mapping.txt".
#pragma once

#include <cstddef>
#include <string>

struct ToolRecord;

// Applies tool `id`'s block of "txt/tools.txt" to its record; nothing when
// the file or the block is missing.
void ReadToolText(int id);
// The same over a file's bytes (the byte-order mark included) and a record.
// A block starts at a line "<id> <word>"; the lines after it read "<word>
// <kind>" (kinds 7, 9, 10 with a value after the kind); any other kind ends
// the block; lines not of that form are skipped, so a block runs until a
// terminator line or the end of the file.
void ApplyToolText(const char* bytes, size_t size, int id, ToolRecord& record);

// Rebuilds the tool name map from "tools/tools_mapping.txt" (at every level load).
void LoadToolsMapping(const char* name = "tools/tools_mapping.txt");
// The same from a text in memory.
void LoadToolsMappingFromText(const std::string& text);
// The id of a normalised tool name; -1 for an empty name or one not in the map.
int FindToolIdByName(const char* name);
// The whole text as a whole number (spaces around allowed), or the default.
int ParseIntOr(const std::string& text, int defaultValue);

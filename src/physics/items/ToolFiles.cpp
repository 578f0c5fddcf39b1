/*
 * Reads tool data from two text files: per-tool blocks that are written straight into a
 * ToolRecord, and a list of names that fills ToolNameMap. For a block, ReadToolText opens the file
 * and passes its bytes to ApplyToolText, which finds the tool's first line and then takes lines
 * until one ends the block. For the names, LoadToolsMapping hands the text to
 * LoadToolsMappingFromText, which replaces the map that FindToolIdByName searches. Both paths
 * parse numbers with ReadNumber, the mapping by way of ParseIntOr.
 */
#include "physics/items/ToolFiles.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "physics/items/ToolTable.h"
#include "base/files/ConfigFile.h"
#include "base/files/FileSystem.h"
#include "base/files/ResourceManager.h"
#include "base/log/LogMgr.h"

namespace {

constexpr int kMaxTextLine = 5000;  // UTF-16 units of one line

std::map<std::string, int> ToolNameMap;

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

const char16_t* SkipSpace(const char16_t* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// A decimal number after optional white space (the way "%d" reads it);
// null when there is none. Values out of the 32-bit range are clamped.
const char16_t* ReadNumber(const char16_t* p, int* out) {
  p = SkipSpace(p);
  bool negative = false;
  // The sign must touch the first digit: "-5" is read, "- 5" is not.
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  if (*p < u'0' || *p > u'9') return nullptr;
  int64_t v = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    // Digits stop being added once v reaches 2^32, so a long run cannot overflow 64 bits, yet v is
    // already far enough out of range to be clamped; the remaining digits are still passed over.
    if (v < INT64_C(1) << 32) v = v * 10 + (*p - u'0');
  }
  if (negative) v = -v;
  *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int(v);
  return p;
}

// A word after optional white space (the way "%s" reads it); null when the
// line ends first.
const char16_t* ReadWord(const char16_t* p) {
  p = SkipSpace(p);
  if (!*p) return nullptr;
  while (*p && !IsSpace(*p)) ++p;
  return p;
}

// The text after the line's second space into a 128-unit field: at most 127
// units and a terminator; the line's end (and a carriage return there) ends it.
void CopyTextAfterSecondSpace(const char16_t* line, ToolRecord& record, size_t at) {
  // Only plain spaces count, tabs do not, and two in a row count as two. In "name 1 Big knife" the
  // text starts at "Big" and keeps its own spaces.
  const char16_t* p = line;
  for (int spaces = 0; spaces < 2; ++p) {
    if (!*p) return;  // fewer than two spaces: the field stays as it was
    if (*p == u' ') ++spaces;
  }
  uint8_t* field = record.bytes + at;
  // Clearing the whole field supplies the terminator and removes the tail of a longer earlier
  // text.
  std::memset(field, 0, ToolRecord::kTextUnits * 2);
  size_t n = 0;
  while (n < ToolRecord::kTextUnits - 1 && p[n] && p[n] != u'\r' && p[n] != u'\n') ++n;
  for (size_t i = 0; i < n; ++i) {
    field[2 * i] = uint8_t(p[i] & 0xff);
    field[2 * i + 1] = uint8_t(p[i] >> 8);
  }
}

}  // namespace

void ApplyToolText(const char* bytes, size_t size, int id, ToolRecord& record) {
  if (!bytes || size < 2) return;
  ResourceFile* file = ResourceFile::CreateFromMemory(bytes, uint32_t(size), "txt/tools.txt");
  if (!file) return;
  file->Seek(2, 0);  // the byte-order mark
  std::vector<char16_t> buffer(kMaxTextLine + 1);
  char16_t* line = buffer.data();
  bool found = false;
  while (!found && file->ReadWideLine(line, kMaxTextLine + 1)) {
    int number = 0;
    const char16_t* p = ReadNumber(line, &number);
    found = p && number == id && ReadWord(p);
  }
  while (found && file->ReadWideLine(line, kMaxTextLine + 1)) {
    const char16_t* p = ReadWord(line);
    int kind = 0;
    if (!p || !(p = ReadNumber(p, &kind))) continue;  // not "<word> <kind>": skipped
    if (kind == 1 || kind == 2) {
      CopyTextAfterSecondSpace(line, record, kind == 1 ? ToolRecord::kText1 : ToolRecord::kText2);
    } else if (kind >= 3 && kind <= 6) {
      // texts of other uses: ignored here
    } else if (kind == 7 || kind == 9 || kind == 10) {
      int value = 0;
      if (!ReadNumber(p, &value)) continue;
      if (kind == 7) record.SetI32(ToolRecord::kWeaponSoundSet, value);
      if (kind == 9) record.SetI32(ToolRecord::kTextKind9, value);
      // Only the low byte is stored: 300 becomes 44.
      if (kind == 10) record.bytes[ToolRecord::kTextKind10] = uint8_t(value & 0xff);
    } else {
      break;  // any other kind ends the block
    }
  }
  ResourceManager::Close(file);
}

void ReadToolText(int id) {
  ToolRecord* record = GetToolRecord(id);
  if (!record) return;
  ResourceFile* file = GetResourceManager()->Open("txt/tools.txt");
  if (!file) {
    ENGINE_LOG(3, "tool texts \"txt/tools.txt\" cannot be opened: tool %d has no texts", id);
    return;
  }
  // UTF-16 with its byte-order mark, in whole units.
  const uint32_t size = file->GetSize();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file->GetBuffer());
  // The size test comes first so that the mark is not read from a file under two bytes. The
  // message does not stop the work: the bytes are still passed to ApplyToolText.
  if (size < 2 || size % 2 != 0 || bytes[0] != 0xFF || bytes[1] != 0xFE)
    ENGINE_LOG(3, "tool texts \"txt/tools.txt\" are %s: tool %d may lack its texts",
               size < 2 ? "empty" : size % 2 ? "cut in the middle of a character" : "not UTF-16 text", id);
  ApplyToolText(file->GetBuffer(), size, id, *record);
  ResourceManager::Close(file);
}

int ParseIntOr(const std::string& text, int defaultValue) {
  std::u16string wide(text.begin(), text.end());
  int value = 0;
  const char16_t* end = ReadNumber(wide.c_str(), &value);
  // Anything but white space after the number rejects the text: "12 " gives 12, while "12a" gives
  // the default.
  if (!end || *SkipSpace(end)) return defaultValue;
  return value;
}

void LoadToolsMappingFromText(const std::string& text) {
  ToolNameMap.clear();
  bool inSection = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#' || line[0] == '@') continue;
    if (line[0] == '[' && line.size() >= 2 && line.back() == ']') {
      // "[]" closes the section, and entries are dropped until a header with a name follows.
      inSection = line.size() > 2;
      continue;
    }
    const size_t at = line.find_first_of("\t:=");
    if (at == std::string::npos || !inSection) continue;
    std::string key = line.substr(0, at);
    // A run of separators counts as one. "knife := 12 ; big" splits into "knife " and " 12 ; big";
    // cutting at the semicolon and trimming leaves "knife" and 12.
    const size_t valueStart = line.find_first_not_of("\t:=", at);
    std::string value = valueStart == std::string::npos ? std::string() : line.substr(valueStart);
    TrimString(key, true, true);
    if (key.empty() || key.find('#') != std::string::npos || key.find("//") != std::string::npos) continue;
    value = value.substr(0, value.find(';'));
    TrimString(value, true, true);
    // INT32_MIN serves as the mark for no number, so an entry with that very value is dropped too.
    const int id = ParseIntOr(value, INT32_MIN);
    if (id == INT32_MIN) continue;
    NormalizePath(key);
    // emplace does not overwrite: of two entries with the same normalised name the first one wins.
    ToolNameMap.emplace(key, id);
  }
}

void LoadToolsMapping(const char* name) {
  const char* path = name ? name : "tools/tools_mapping.txt";
  ResourceFile* file = GetResourceManager()->Open(path);
  if (!file) {
    ENGINE_LOG(3, "tool names \"%s\" cannot be opened: no tool is known by name", path);
    ToolNameMap.clear();
    return;
  }
  const std::string text(file->GetBuffer(), file->GetSize());
  ResourceManager::Close(file);
  LoadToolsMappingFromText(text);
  if (ToolNameMap.empty())
    ENGINE_LOG(3, "tool names \"%s\" hold no tool name (the file is empty or cut short)", path);
  // A last line without its line end and without a value: cut short.
  const size_t lastLine = text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1;
  const std::string last = text.substr(lastLine);
  if (!ToolNameMap.empty() && !last.empty() && last[0] != '#' && last[0] != '[' && last[0] != '@' &&
      last.find_first_of("\t:=") == std::string::npos)
    ENGINE_LOG(3, "tool names \"%s\" end in the middle of a line (the file may be cut short)", path);
}

// The name is compared as given, so the caller must pass it in the form NormalizePath gives the
// keys.
int FindToolIdByName(const char* name) {
  if (!name || !*name) return -1;
  auto it = ToolNameMap.find(name);
  return it == ToolNameMap.end() ? -1 : it->second;
}

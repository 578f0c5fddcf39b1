#include "core/TextTables.h"

#include <cstdint>

#include "base/files/ResourceManager.h"

namespace {

constexpr size_t kLineBuffer = 10000;  // units, terminator included
constexpr size_t kResultUnits = 4096;  // units, terminator included
constexpr size_t kMaxFileUnits = 131070;

char16_t UnitAt(const char* bytes, size_t i) {
  return static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
}

// Reads the next line from unit `at` of a text of `units` units: up to the
// LF (not kept), at most 9999 units; a longer line loses its 10000th unit
// and goes on as a further line. A zero unit ends the line's text.
bool ReadLine(const char* bytes, size_t units, size_t& at, std::u16string& line) {
  line.clear();
  if (at >= units) return false;
  bool ended = false;
  for (size_t count = 0; at < units; ++count) {
    const char16_t c = UnitAt(bytes, at++);
    if (c == u'\n') return true;
    if (count == kLineBuffer - 1) return true;  // the unit that does not fit is dropped
    if (c == 0) ended = true;
    if (!ended) line.push_back(c);
  }
  return true;
}

// A leading decimal integer (white space first, optional sign).
bool LeadingInteger(const std::u16string& line, int64_t* value) {
  size_t p = 0;
  while (p < line.size() && (line[p] == u' ' || line[p] == u'\t' || line[p] == u'\r')) ++p;
  bool negative = false;
  if (p < line.size() && (line[p] == u'-' || line[p] == u'+')) negative = line[p++] == u'-';
  if (p >= line.size() || line[p] < u'0' || line[p] > u'9') return false;
  int64_t v = 0;
  for (; p < line.size() && line[p] >= u'0' && line[p] <= u'9'; ++p)
    if (v < 100000000000LL) v = v * 10 + (line[p] - u'0');
  *value = negative ? -v : v;
  return true;
}

char16_t Fold(char16_t c) {
  switch (c) {
    case u'\u00AB':
    case u'\u00BB': return u'"';
    case u'\u2013': return u'-';
    case u'\u2026': return u'.';
    default: return c;
  }
}

}  // namespace

void GetTextLine(const char* table, int entry, char16_t* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  ResourceManager* manager = GetResourceManager();
  if (!manager || !table) return;
  ResourceFile* file = manager->Open(table, true);
  if (!file) return;
  const char* bytes = file->GetBuffer();
  const size_t units = file->GetSize() / 2;
  size_t at = 1;  // past the byte-order mark
  std::u16string line;
  bool found = false;
  while (ReadLine(bytes, units, at, line)) {
    int64_t number = 0;
    if (LeadingInteger(line, &number) && number == entry) {
      found = true;
      break;
    }
  }
  ResourceManager::Close(file);
  if (!found) return;
  // The text starts after the first space from the line's second unit on.
  size_t start = line.size();
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] == u'\r' || line[i] == u'\n') break;
    if (line[i] == u' ') {
      start = i + 1;
      break;
    }
  }
  const size_t limit = (size < kResultUnits ? size : kResultUnits) - 1;
  size_t n = 0;
  for (size_t i = start; i < line.size() && n < limit; ++i) {
    if (line[i] == u'\r' || line[i] == u'\n' || line[i] == 0) break;
    buffer[n++] = Fold(line[i]);
  }
  buffer[n] = 0;
}

std::u16string GetTextLineString(const char* table, int entry) {
  char16_t buffer[1024];
  GetTextLine(table, entry, buffer, sizeof buffer / sizeof buffer[0]);
  return buffer;
}

bool ReadUnicodeTextFile(const char* path, std::u16string& text) {
  ResourceManager* manager = GetResourceManager();
  if (!manager || !path) return false;
  ResourceFile* file = manager->Open(path, true);
  if (!file) return false;
  const uint32_t bytes = file->GetSize();
  const size_t units = bytes >= 2 ? (bytes - 2) / 2 : 0;
  if (units == 0 || units > kMaxFileUnits) {
    ResourceManager::Close(file);
    return false;
  }
  const char* data = file->GetBuffer();
  std::u16string out;
  out.reserve(units);
  for (size_t i = 1; i <= units; ++i) {
    const char16_t c = UnitAt(data, i);
    if (c == u'\r' && i < units && UnitAt(data, i + 1) == u'\n') continue;
    out.push_back(c);
  }
  ResourceManager::Close(file);
  text += out;
  return true;
}

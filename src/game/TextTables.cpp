#include "game/TextTables.h"

#include <cstdint>
#include <mutex>

#include "core/ResourceManager.h"

namespace {

constexpr size_t kLineBuffer = 10000;  // units, terminator included
constexpr size_t kResultUnits = 4096;  // units, terminator included
constexpr size_t kMaxFileUnits = 131070;
constexpr size_t kStringUnits = 1024;  // the string form's buffer, terminator included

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

namespace {

// Copies the text of an entry's line into buffer: from after the first
// space at or past the line's second unit, up to CR, LF or a zero unit, at
// most min(size - 1, 4095) units, folded, with a terminator.
void CopyEntryText(const std::u16string& line, char16_t* buffer, size_t size) {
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

// Every line of the table file `table` with its leading number, in file
// order, until `each` answers false. False when the file does not open.
template <typename Each>
bool ForEachNumberedLine(const char* table, Each&& each) {
  ResourceManager* manager = GetResourceManager();
  if (!manager || !table) return false;
  ResourceFile* file = manager->Open(table, true);
  if (!file) return false;
  const char* bytes = file->GetBuffer();
  const size_t units = file->GetSize() / 2;
  size_t at = 1;  // past the byte-order mark
  std::u16string line;
  while (ReadLine(bytes, units, at, line)) {
    int64_t number = 0;
    if (LeadingInteger(line, &number) && !each(number, line)) break;
  }
  ResourceManager::Close(file);
  return true;
}

}  // namespace

void GetTextLine(const char* table, int entry, char16_t* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  ForEachNumberedLine(table, [&](int64_t number, const std::u16string& line) {
    if (number != entry) return true;
    CopyEntryText(line, buffer, size);
    return false;
  });
}

std::u16string GetTextLineString(const char* table, int entry) {
  char16_t buffer[kStringUnits];
  GetTextLine(table, entry, buffer, kStringUnits);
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

namespace {

constexpr int kKeyTokenCount = 256;

struct KeyTokens {
  std::mutex lock;
  bool loaded = false;
  std::u16string names[kKeyTokenCount];
};

KeyTokens& Tokens() {
  static KeyTokens tokens;
  return tokens;
}

}  // namespace

void LoadKeyTokens(const char* name) {
  // One pass over the file: the first line of each code gives its name, as
  // a lookup of that entry would.
  std::u16string names[kKeyTokenCount];
  bool taken[kKeyTokenCount] = {};
  int left = kKeyTokenCount;
  if (name)
    ForEachNumberedLine(name, [&](int64_t number, const std::u16string& line) {
      if (number < 0 || number >= kKeyTokenCount || taken[number]) return true;
      taken[number] = true;
      char16_t buffer[kStringUnits];
      CopyEntryText(line, buffer, kStringUnits);
      names[number] = buffer;
      return --left > 0;
    });
  KeyTokens& t = Tokens();
  std::lock_guard<std::mutex> hold(t.lock);
  for (int code = 0; code < kKeyTokenCount; ++code) t.names[code].swap(names[code]);
  t.loaded = true;
}

std::u16string KeyTokenName(int code) {
  if (code < 0 || code >= kKeyTokenCount) return {};
  KeyTokens& t = Tokens();
  {
    std::lock_guard<std::mutex> hold(t.lock);
    if (t.loaded) return t.names[code];
  }
  LoadKeyTokens("txt/key_tokens.txt");
  std::lock_guard<std::mutex> hold(t.lock);
  return t.names[code];
}

#include "game/SettingsDialogText.h"

#include <cstdint>
#include <string>

#include "core/ResourceManager.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The entry number at the start of a line (after blanks); false when the
// line does not start with one. p is left behind the number.
bool ParseNumber(const char16_t*& p, int64_t* value) {
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  if (*p < u'0' || *p > u'9') return false;
  int64_t v = 0;
  while (*p >= u'0' && *p <= u'9') {
    if (v < 100000000000LL) v = v * 10 + (*p - u'0');
    ++p;
  }
  *value = negative ? -v : v;
  return true;
}

}  // namespace

void GetTextLine(const char* table, int entry, char16_t* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  ResourceManager* manager = GetResourceManager();
  if (!manager || !table) return;
  ResourceFile* file = manager->Open(table);
  if (!file) return;
  // The file is whole in memory and ends with two zero bytes, so it reads as
  // a terminated UTF-16 text; an odd last byte is not part of any unit.
  const uint32_t units = file->GetSize() / 2;
  const char* bytes = file->GetBuffer();
  std::u16string text(units, u'\0');
  for (uint32_t i = 0; i < units; ++i)
    text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                    (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  ResourceManager::Close(file);

  size_t start = (!text.empty() && text[0] == u'\xFEFF') ? 1 : 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    start = end + 1;
    const size_t zero = line.find(u'\0');
    if (zero != std::u16string::npos) line.resize(zero);
    while (!line.empty() && (line.back() == u'\r')) line.pop_back();

    const char16_t* p = line.c_str();
    int64_t number = 0;
    if (!ParseNumber(p, &number) || number != entry) continue;
    if (IsBlank(*p)) ++p;  // the one blank between the number and the text
    size_t n = 0;
    while (p[n] && n + 1 < size) {
      buffer[n] = p[n];
      ++n;
    }
    buffer[n] = 0;
    return;
  }
}

// Shared text helpers.
#include "base/StringUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kFormatBuffers = 16;
constexpr int kFormatBufferSize = 4096;

// Each thread rotates through buffers of its own, so a result is never
// overwritten by another thread's formatting.
struct FormatRing {
  std::unique_ptr<char[]> buffers;
  int next = 0;
};
thread_local FormatRing t_formatRing;

// Result text of LeftString and MidString, one per thread.
thread_local std::string t_substringResult;

// Code page 1251, bytes 0x80..0xFF. 0x98 has no character in the code page and
// maps to U+0098 so that every byte survives a round trip.
const char16_t kCp1251High[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

}  // namespace

// The result must not be freed. An earlier result may be passed as an argument as long as it is
// one of the thread's last 15, because the 16th back is the buffer being written.
char* FormatTemp(const char* format, ...) {
  FormatRing& ring = t_formatRing;
  // The thread's first call allocates one block of 16 * 4096 = 65536 bytes, which the unique_ptr
  // frees when the thread ends.
  if (!ring.buffers) ring.buffers.reset(new char[kFormatBuffers * kFormatBufferSize]);
  int i = ring.next;
  ring.next = (i + 1) % kFormatBuffers;
  char* buffer = ring.buffers.get() + i * kFormatBufferSize;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, kFormatBufferSize, format, args);
  va_end(args);
  // A negative count means that formatting failed and the buffer's content cannot be relied on, so
  // the result becomes empty. Output that is too long gives a count of 4096 or more and is already
  // cut and terminated.
  if (n < 0) buffer[0] = '\0';
  return buffer;
}

char* ToLowerInPlace(char* text) {
  if (!text) return text;
  for (char* p = text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
  return text;
}

// Runs over the stored length, so letters after an embedded zero are changed too, while the
// pointer overload stops at the first zero.
std::string& ToLowerInPlace(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// The upper half is a table lookup: byte 0xC0 gives index 0x40 and so U+0410.
char16_t Cp1251ToUtf16(unsigned char c) { return c < 0x80 ? char16_t(c) : kCp1251High[c - 0x80]; }

char Utf16ToCp1251(char16_t c) {
  if (c < 0x80) return char(c);
  // Cyrillic А..я are contiguous in both.
  if (c >= 0x0410 && c <= 0x044F) return char(0xC0 + (c - 0x0410));
  // Only the first 64 entries need a search, since the rest are the range handled above. U+2116 is
  // found at index 0x39 and becomes byte 0xB9.
  for (int i = 0; i < 0x40; ++i)
    if (kCp1251High[i] == c) return char(0x80 + i);
  return '?';
}

char16_t* MbToWideAlloc(const char* text) {
  if (!text) return nullptr;
  size_t len = std::strlen(text);
  auto* out = static_cast<char16_t*>(std::malloc((len + 1) * sizeof(char16_t)));
  if (!out) return nullptr;
  // One byte gives exactly one unit, so the length counted in bytes also sizes the result.
  for (size_t i = 0; i < len; ++i) out[i] = Cp1251ToUtf16(static_cast<unsigned char>(text[i]));
  out[len] = 0;
  return out;
}

char* WideToMbAlloc(const char16_t* text) {
  if (!text) return nullptr;
  size_t len = 0;
  while (text[len]) ++len;
  auto* out = static_cast<char*>(std::malloc(len + 1));
  if (!out) return nullptr;
  // Units are converted one by one, so a surrogate pair becomes two '?'.
  for (size_t i = 0; i < len; ++i) out[i] = Utf16ToCp1251(text[i]);
  out[len] = 0;
  return out;
}

// The text passes through a zero-terminated copy, so anything after an embedded zero is dropped. A
// failed allocation gives an empty string.
std::string WideToString(const std::u16string& text) {
  char* mb = WideToMbAlloc(text.c_str());
  if (!mb) return std::string();
  std::string result(mb);
  std::free(mb);
  return result;
}

std::u16string StringToWide(const std::string& text) {
  char16_t* wide = MbToWideAlloc(text.c_str());
  if (!wide) return std::u16string();
  std::u16string result(wide);
  std::free(wide);
  return result;
}

const std::string& LeftString(const std::string& text, int n) {
  // Built aside first: text may be the shared result itself.
  std::string part;
  if (n >= 0 && size_t(n) <= text.size()) part.assign(text, 0, size_t(n));
  // The swap comes after the copy, so text may refer to the previous result; that old text is
  // released with part.
  t_substringResult.swap(part);
  return t_substringResult;
}

// The end is exclusive: "abcdef" with a = 2 and b = 5 gives "cde", and a equal to b gives an empty
// text.
const std::string& MidString(const std::string& text, int a, int b) {
  std::string part;
  if (a >= 0 && b >= a && size_t(a) <= text.size() && size_t(b) <= text.size())
    part.assign(text, size_t(a), size_t(b - a));
  t_substringResult.swap(part);
  return t_substringResult;
}

// Needs size of at least 1, because size - 1 would wrap at 0. The buffers must not overlap, as dst
// is cleared before src is read. That clearing also supplies the terminator.
void CopyBounded(char* dst, size_t size, const char* src) {
  std::memset(dst, 0, size);
  if (src) std::memcpy(dst, src, strnlen(src, size - 1));
}

// For "maps/level.json" the path itself becomes "maps/level.jso" and output receives "level". The
// cut stays in the path even when a later test returns false.
bool ExtractFileTitle(char* path, char* output, size_t capacity) {
  if (!path || !output) return false;
  char* firstDot = std::strchr(path, '.');
  if (!firstDot) return false;
  // Cut three characters after the first dot, only inside the text.
  if (strnlen(firstDot, 4) == 4) firstDot[4] = '\0';
  // Searched after the cut, so dots in the removed part no longer count. The first dot survives
  // the cut, so this is not null.
  const char* lastDot = std::strrchr(path, '.');
  const char* start = nullptr;
  // Going backwards finds the separator nearest to the dot. Testing before the decrement lets
  // index 0 be examined without stepping in front of the path.
  for (const char* p = lastDot; p > path;) {
    --p;
    if (*p == '\\' || *p == '/') {
      start = p + 1;
      break;
    }
  }
  if (!start) return false;
  const size_t length = static_cast<size_t>(lastDot - start);
  // A length equal to capacity would leave no room for the terminator: seven characters need a
  // capacity of 8.
  if (length < 2 || length >= capacity) return false;
  std::memcpy(output, start, length);
  output[length] = '\0';
  return true;
}

// libFuzzer target of the credits line reader: any file is read as UTF-16LE
// lines after its 2-byte mark, each of at most 255 units, terminated, with a
// line feed only as its last unit; one pass of lines gives back the file's
// units in order (a lone trailing byte dropped), and the read after the last
// line is the first line again. The seeds are a short credits text, a line
// longer than a read and a file with an odd trailing byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSeeds.h"
#include "game/menu/Credits.h"

namespace {

std::string CreditsSeed(const std::u16string& text) {
  std::string bytes("\xff\xfe", 2);
  for (char16_t u : text) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

void WriteSeeds(const std::string& dir) {
  fuzzseeds::WriteSeed(dir, "credits.txt", CreditsSeed(u"Design\r\nProgramming\r\n\r\nThanks\r\n"));
  fuzzseeds::WriteSeed(dir, "long.txt", CreditsSeed(std::u16string(300, u'x') + u"\nend"));
  fuzzseeds::WriteSeed(dir, "odd.txt", CreditsSeed(u"A\nB\n") + "x");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::FILE* file = fmemopen(&bytes[0], bytes.size(), "rb");
  if (!file) return 0;
  std::u16string expected;
  for (size_t i = 2; i + 1 < size; i += 2) expected.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  if (size >= 2 && std::fseek(file, 2, SEEK_SET) != 0) std::abort();
  char16_t line[kCreditsLineUnits];
  std::u16string pass, first;
  for (int reads = 0; pass.size() < expected.size(); ++reads) {
    const int n = ReadCreditsLineFrom(file, line);
    if (n <= 0 || n > kCreditsLineUnits - 1 || line[n] != 0) std::abort();
    const std::u16string got(line, static_cast<size_t>(n));
    if (got.empty() || got.size() > kCreditsLineUnits - 1) std::abort();
    const size_t feed = got.find(u'\n');
    if (feed != std::u16string::npos && feed + 1 != got.size()) std::abort();
    if (reads == 0) first = got;
    pass += got;
  }
  if (pass != expected) std::abort();
  const int n = ReadCreditsLineFrom(file, line);
  if ((n > 0) != !expected.empty() || std::u16string(line, static_cast<size_t>(n)) != first) std::abort();
  std::fclose(file);
  return 0;
}

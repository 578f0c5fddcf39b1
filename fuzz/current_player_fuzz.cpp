// libFuzzer target of the "curUser.info" reader: any bytes give a valid
// player name or a refusal, without a read out of bounds; an accepted name
// is a safe folder name (1 to 10 characters, no separator, no control
// character, not "." or "..") whose narrow form reads back to itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSeeds.h"
#include "game/menu/MenuProfileFiles.h"

namespace {

void WriteSeeds(const std::string& dir) {
  fuzzseeds::WriteSeed(dir, "plain.info", std::string("Player"));
  fuzzseeds::WriteSeed(dir, "crlf.info", std::string("Ann\r\nrest"));
  fuzzseeds::WriteSeed(dir, "dots.info", std::string("../.."));
  fuzzseeds::WriteSeed(dir, "narrow.info", std::string("\xC8\xE2\xE0\xED"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string name;
  if (!ParseCurrentPlayerFile(std::string(reinterpret_cast<const char*>(data), size), name)) return 0;
  if (name.empty() || name.size() > 10 || name == u"." || name == u"..") std::abort();
  for (char16_t c : name)
    if (c < 0x20 || c == u'/' || c == u'\\' || c == u':') std::abort();
  const std::string narrow = PlayerNameToNarrow(name);
  if (PlayerNameFromNarrow(narrow) != name || narrow.find('/') != std::string::npos) std::abort();
  return 0;
}

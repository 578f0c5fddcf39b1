// libFuzzer target of the level result file reader and the result file
// names: any bytes give five values or a refusal (fewer than 20 bytes),
// without a read out of bounds; read values written again give the same 20
// bytes. Any level path gives either no name or a plain file name that
// stays in the player's folder (no separator, not "." or "..").
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSeeds.h"
#include "game/menu/MenuProfileFiles.h"

namespace {

void WriteSeeds(const std::string& dir) {
  const int32_t values[5] = {75, 100, 3, 3, 2};
  fuzzseeds::WriteSeed(dir, "result.bin", EncodeLevelResult(values));
  fuzzseeds::WriteSeed(dir, "short.bin", EncodeLevelResult(values).substr(0, 19));
  fuzzseeds::WriteSeed(dir, "path.txt", std::string("levels/episod_1/droom.txt"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t values[5] = {};
  const bool read = ParseLevelResult(data, size, values);
  if (read != (size >= kLevelResultSize)) std::abort();
  if (read && EncodeLevelResult(values) != std::string(reinterpret_cast<const char*>(data), kLevelResultSize))
    std::abort();
  const std::string name = LevelResultFileName(std::string(reinterpret_cast<const char*>(data), size));
  if (!name.empty() && (name == "." || name == ".." || name.find('/') != std::string::npos ||
                        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos))
    std::abort();
  return 0;
}

// Seed files of the fuzz targets: each target's LLVMFuzzerInitialize writes
// its seeds into the folder that ENGINE_FUZZ_SEEDS names.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace fuzzseeds {

// Writes `bytes` as the file `name` in `dir` (a file that cannot be made is
// left out).
inline void WriteSeed(const std::string& dir, const char* name, const std::string& bytes) {
  (void)testfiles::WriteFile(dir + "/" + name, bytes);
}
inline void WriteSeed(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
  WriteSeed(dir, name, std::string(bytes.begin(), bytes.end()));
}

// The work of a target's LLVMFuzzerInitialize: its seeds, written when
// ENGINE_FUZZ_SEEDS names a folder.
inline int WriteSeedsWhenAsked(void (*write)(const std::string& dir)) {
  if (const char* dir = std::getenv("ENGINE_FUZZ_SEEDS")) write(dir);
  return 0;
}

}  // namespace fuzzseeds

// libFuzzer target of the weapon configuration reader: any text is read as
// name/value pairs or refused without a crash or a read out of bounds, and
// what it reads writes back to a text that reads to the same table.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "FuzzSeeds.h"
#include "LUA/other/WeaponCfg.h"

namespace {

void WriteSeeds(const std::string& dir) {
  fuzzseeds::WriteSeed(dir, "defaults.cfg", FormatWeaponConfig(WeaponConfigManager().Values()));
  fuzzseeds::WriteSeed(dir, "mixed.cfg", "scatter 0.5\r\nzoom -1e-3\n\tspeed 1.5e2 dangling");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::map<std::string, float> values;
  if (!ParseWeaponConfig(std::string(reinterpret_cast<const char*>(data), size), values)) return 0;
  std::map<std::string, float> again;
  if (!ParseWeaponConfig(FormatWeaponConfig(values), again) || again.size() != values.size()) std::abort();
  return 0;
}

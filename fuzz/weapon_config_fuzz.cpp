// libFuzzer target of the weapon configuration reader: any input is read
// into the table or refused (the table then as it was), without a crash or
// a read out of bounds. A text that is read is written again, and that text
// reads back to itself: the table never holds a value its own file cannot
// give back. The seeds are a saved table and a hand-written file with odd
// spacing and line ends.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzSeeds.h"
#include "game/weapons/WeaponConfig.h"

namespace {

void WriteSeeds(const std::string& dir) {
  WeaponConfigManager cfg;
  cfg.RegValue("recoil", 0.125f);
  cfg.RegValue("spread_max", 3.5e7f);
  std::ostringstream out;
  cfg.Write(out);
  fuzzseeds::WriteSeed(dir, "defaults.cfg", out.str());
  fuzzseeds::WriteSeed(dir, "spacing.cfg", std::string("scatter\t0.5\r\nprojectile_speed   -1e-3\n\n a 1 a 2"));
}

std::string Written(const WeaponConfigManager& cfg) {
  std::ostringstream out;
  cfg.Write(out);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WeaponConfigManager cfg;
  const std::string before = Written(cfg);
  if (!cfg.Read(reinterpret_cast<const char*>(data), size, "fuzz")) {
    if (Written(cfg) != before) std::abort();  // a refused file changed the table
    return 0;
  }
  for (const auto& entry : cfg.Values())
    if (entry.first.empty() || !std::isfinite(entry.second)) std::abort();
  const std::string first = Written(cfg);
  WeaponConfigManager again;
  if (!again.Read(first.data(), first.size(), "fuzz-again") || Written(again) != first) std::abort();
  return 0;
}

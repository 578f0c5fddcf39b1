// libFuzzer target of the in-game interface's record in the hero-state
// file: any input is taken or refused without a crash or a read out of
// bounds. The check-only read and the taking read agree; a refused record
// leaves a cleared interface; a taken one holds finite values, no more items
// than its bytes could carry, and saves a record that is taken again. The
// seeds are a saved record with three items (the second selected) and one
// without items.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "FuzzSeeds.h"
#include "game/interface/GameInterface.h"

namespace {

std::string Saved(int items) {
  DestroyGameInterface();
  GameInterface* gi = GetGameInterface();
  for (int i = 0; i < items; ++i) gi->AddItem("item" + std::to_string(i), 10 + i);
  if (items > 1) gi->selectedItem = gi->items[1];
  gi->rating = 42.5f;
  gi->completedCount = 2;
  gi->pressedButton = "Hud_exit_button";
  std::ostringstream out;
  SaveGameInterfaceState(out);
  return out.str();
}

void WriteSeeds(const std::string& dir) {
  fuzzseeds::WriteSeed(dir, "three_items.rec", Saved(3));
  fuzzseeds::WriteSeed(dir, "no_items.rec", Saved(0));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream check(bytes);
  const bool checked = LoadGameInterfaceState(check, false);
  std::istringstream in(bytes);
  const bool taken = LoadGameInterfaceState(in, true);
  if (checked != taken) std::abort();
  GameInterface* gi = GetGameInterface();
  if (!taken) {
    if (!gi->items.empty() || gi->rating != 0.0f || !gi->selectedItem.name.empty()) std::abort();
    return 0;
  }
  if (!std::isfinite(gi->rating) || !std::isfinite(gi->rage) || gi->items.size() > size / 24) std::abort();
  std::ostringstream out;
  if (!SaveGameInterfaceState(out)) std::abort();
  std::istringstream again(out.str());
  if (!LoadGameInterfaceState(again, true)) std::abort();
  return 0;
}

// libFuzzer target of the in-game interface's record in the hero state file
// (".mhsav"): any input is read into a fresh interface or refused (the
// interface then left fresh and empty), without a crash, a runaway
// allocation or a read out of bounds; what was read then updates once. The
// seed is the record of an interface with three items, one selected.
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzSeeds.h"
#include "LUA/SIManager.h"
#include "game/GameInterface.h"

namespace {

void WriteSeeds(const std::string& dir) {
  DestroyGameInterface();
  GameInterface* ui = GetGameInterface();
  ui->AddItem("key", 5);
  ui->AddItem("lamp", 7);
  ui->AddItem("rope", 9);
  ui->selectedItem = ui->items[1];
  ui->rating = 42.0f;
  std::ostringstream out;
  if (SaveGameInterfaceState(out)) fuzzseeds::WriteSeed(dir, "interface.mhsav", out.str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  new ScripInterfaceManager();
  return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream check(bytes);
  const bool readable = LoadGameInterfaceState(check, false);
  std::istringstream in(bytes);
  if (LoadGameInterfaceState(in, true) != readable) __builtin_trap();
  GetGameInterface()->Update();
  return 0;
}

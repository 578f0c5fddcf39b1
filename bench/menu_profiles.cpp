// The profile page's list with 100 profile folders: the scan of the profile
// folder and one list row per player, on a widget manager of its own on the
// null device, in a user data folder of its own. Goal: under 20 ms.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/support/GameDir.h"
#include "../tests/support/NullTestDevice.h"
#include "NullScreen.h"
#include "base/StringUtil.h"
#include "core/Config.h"
#include "device/RenderDevice.h"
#include "game/Menu.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIListBox.h"
#include "scripts/interface/SIManager.h"

namespace {

std::string& BenchUserBase() {
  static std::string base;
  return base;
}

void RemoveBenchUserBase() {
  const std::string& base = BenchUserBase();
  if (!base.empty()) (void)std::system(("rm -rf '" + base + "'").c_str());
}

// Before the engine's static objects make the user data folder: the
// benchmark's profiles never touch the user's own.
__attribute__((constructor(101))) void SetBenchUserFolder() {
  char pattern[] = "/tmp/engine_bench_profiles_XXXXXX";
  if (const char* made = mkdtemp(pattern)) {
    BenchUserBase() = made;
    setenv("XDG_DATA_HOME", made, 1);
    std::atexit(RemoveBenchUserBase);
  }
}

void BM_ScanProfilesAndListRows(benchmark::State& state) {
  testfiles::GameDir folder;
  NullTestDevice null;
  if (!OpenNullScreen(state, null)) return;
  const std::string root = ProfileRootFolder();
  for (int i = 0; i < 100; ++i) mkdir((root + "player" + std::to_string(i)).c_str(), 0755);
  auto* manager = new ScripInterfaceManager();
  addListBox("MenuList_player", "");
  MenuManager* menu = GetMenuManager();
  for (auto _ : state) {
    state.PauseTiming();
    auto* list = static_cast<SIListBox*>(manager->FindElementOfType("MenuList_player", kSIListBox));
    while (list && !list->rows.empty()) list->RemoveRow(0);
    state.ResumeTiming();
    menu->ScanProfiles();
    for (const std::u16string& name : ProfileNames) listBoxAddItem("MenuList_player", WideToString(name));
    benchmark::DoNotOptimize(ProfileNames.size());
  }
  state.counters["profiles"] = static_cast<double>(ProfileNames.size());
  DestroyMenuManagerForTests();
  delete manager;
  RenderDevice.device = nullptr;
}
BENCHMARK(BM_ScanProfilesAndListRows)->Unit(benchmark::kMillisecond);

}  // namespace

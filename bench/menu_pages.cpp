// The front-end menu on the demo game folder: building the menu (every
// page's elements, the profile list, the level list) with its first page
// drawn on the null device (goal: under 50 ms), and the profile list of 100
// players read from their folders into the list box (goal: under 20 ms).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "NullScreen.h"
#include "LUA/SIManager.h"
#include "LUA/ScriptInterface.h"
#include "core/Config.h"
#include "core/StringUtil.h"
#include "game/Menu.h"
#include "game/PlayerProfiles.h"
#include "render/RenderDevice.h"

namespace {

// The demo game folder as the current directory and a temporary user folder.
struct DemoGame {
  DemoGame() {
    char pattern[] = "/tmp/engine_bench_XXXXXX";
    if (mkdtemp(pattern)) user = pattern;
    setenv("XDG_DATA_HOME", user.c_str(), 1);
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) saved = cwd;
    entered = chdir(ENGINE_SOURCE_DIR "/demo") == 0;
  }
  ~DemoGame() {
    if (!saved.empty()) (void)chdir(saved.c_str());
    if (!user.empty()) (void)std::system(("rm -rf '" + user + "'").c_str());
  }
  std::string user, saved;
  bool entered = false;
};

void BM_MenuBuildAndFirstDraw(benchmark::State& state) {
  DemoGame demo;
  if (!demo.entered || !std::filesystem::exists("scripts/interface/button_start_game.xml")) {
    state.SkipWithError("no demo game folder");
    return;
  }
  NullScreen screen;
  if (!screen.open()) {
    state.SkipWithError("no null device");
    return;
  }
  std::filesystem::create_directories(ProfileRoot() + "anna");
  WriteCurrentPlayerFile(ProfileRoot(), "anna");
  for (auto _ : state) {
    ScripInterfaceManager manager;
    MenuManager menu;
    manager.Render(0.016f);
    benchmark::DoNotOptimize(menu.pageId);
  }
}
BENCHMARK(BM_MenuBuildAndFirstDraw)->Unit(benchmark::kMillisecond);

void BM_ProfileList100(benchmark::State& state) {
  DemoGame demo;
  const std::string root = ProfileRoot();
  for (int i = 0; i < 100; ++i) std::filesystem::create_directories(root + "player" + std::to_string(i));
  for (auto _ : state) {
    ScripInterfaceManager manager;
    addListBox("MenuList_player", "");
    const std::set<std::u16string> names = ScanProfileFolders(root);
    for (const std::u16string& name : names) listBoxAddItem("MenuList_player", WideToString(name));
    benchmark::DoNotOptimize(names.size());
  }
}
BENCHMARK(BM_ProfileList100)->Unit(benchmark::kMillisecond);

}  // namespace

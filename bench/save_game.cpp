// Saving and loading a level's slot: a demo level with many level objects and
// triggers is loaded, then saved into a slot and loaded back from it (time
// and bytes); the dump's run-length packing is measured against zlib's
// compress at level 1 on the same bytes (MB/s and size, reported as ratios).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include "DemoLevelFolder.h"
#include "core/LevelRequest.h"
#include "game/save/LevelDump.h"
#include "../tests/support/CompiledDemo.h"
#include "game/save/RleFile.h"
#include "game/save/SaveSlots.h"
#include "device/FrameClock.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"

namespace {

DemoLevelFolder g_folder;
bool g_loaded = false;

bool EnsureLevel() {
  if (g_loaded) return true;
  g_folder.WriteLevel(compileddemo::MapBytes(),
                      *new scenewriter::SceneFile(demolevel::Scene(512, 1024, 64)));
  if (chdir(g_folder.path.c_str()) != 0) return false;
  DaytimeFlag = 1;
  LoadLevel("levels/demo.txt", 0);
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "demo.txt");
  g_loaded = true;
  return true;
}

uint64_t FolderBytes(const std::string& folder) {
  uint64_t total = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) total += it->file_size(ec);
  return total;
}

void BM_SaveSlot(benchmark::State& state) {
  if (!EnsureLevel()) return state.SkipWithError("no level");
  for (auto _ : state) benchmark::DoNotOptimize(SaveNewGame(3, kWorkingSlot));
  state.counters["slot_bytes"] = static_cast<double>(FolderBytes(SaveSlotFolder(3)));
}
BENCHMARK(BM_SaveSlot)->Unit(benchmark::kMillisecond);

void BM_LoadSlot(benchmark::State& state) {
  if (!EnsureLevel() || !SaveNewGame(3, kWorkingSlot)) return state.SkipWithError("no save");
  CurrentSaveSlot = kWorkingSlot;
  for (auto _ : state) {
    DeleteSavedGame();
    CopySaveSlot(kWorkingSlot, 3);
    SavedGameLoading = 1;
    benchmark::DoNotOptimize(LoadSavedGame());
  }
  SavedGameLoading = 0;
}
BENCHMARK(BM_LoadSlot)->Unit(benchmark::kMillisecond);

// Packing throughput of the dump: RLE (range 0) and zlib level 1 (range 1).
void BM_PackDump(benchmark::State& state) {
  if (!EnsureLevel()) return state.SkipWithError("no level");
  const std::vector<uint8_t> dump = WriteLevelDumpBytes();
  size_t packed = 0;
  std::vector<uint8_t> out(compressBound(dump.size()));
  for (auto _ : state) {
    if (state.range(0) == 0) {
      packed = RlePack(dump.data(), dump.size()).size();
    } else {
      uLongf size = out.size();
      compress2(out.data(), &size, dump.data(), dump.size(), 1);
      packed = size;
    }
    benchmark::DoNotOptimize(packed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * dump.size()));
  state.counters["dump_bytes"] = static_cast<double>(dump.size());
  state.counters["packed_bytes"] = static_cast<double>(packed);
}
BENCHMARK(BM_PackDump)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

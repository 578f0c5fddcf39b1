// A quick save and a quick load of the demo level (its three persons with
// their entities, physics bodies and joints, on the null device), each in
// processor time of the whole process (goal: under 50 ms each), beside a
// plain zlib write and read of the same bytes (the slot's files, one gz file
// at level 1): what the save's own packing and checks cost over writing the
// bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "DemoGame.h"
#include "core/LevelRequest.h"
#include "game/save/LevelDump.h"
#include "game/save/SaveSlots.h"

namespace {

DemoGame& Level() {
  static DemoGame game(0);
  static bool named = false;
  if (!named) {
    std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "%s", "demo.txt");
    named = true;
  }
  return game;
}

void BM_QuickSave(benchmark::State& state) {
  if (!Level().ready) return state.SkipWithError("the demo level could not be set up");
  for (auto _ : state) benchmark::DoNotOptimize(SaveNewGame(kQuickSaveSlot, kWorkingSlot));
}
BENCHMARK(BM_QuickSave)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// As the quick-load key does it: the working slot cleared and filled from
// slot 14, then the level restored from it.
void BM_QuickLoad(benchmark::State& state) {
  if (!Level().ready || !SaveNewGame(kQuickSaveSlot, kWorkingSlot)) return state.SkipWithError("no save");
  bool ok = true;
  for (auto _ : state) {
    CurrentSaveSlot = kWorkingSlot;
    DeleteSavedGame();
    CopySaveSlot(kWorkingSlot, kQuickSaveSlot);
    SavedGameLoading = 1;
    ok = LoadSavedGame() && ok;
    SavedGameLoading = 0;
  }
  if (!ok) state.SkipWithError("a load was refused");
}
BENCHMARK(BM_QuickLoad)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The slot's files as one run of bytes.
std::string SlotBytes(int slot) {
  std::string bytes;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(SaveSlotFolder(slot), ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream in(it->path(), std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(in), {});
  }
  return bytes;
}

// Range 0: write the bytes as a gz file; range 1: read them back.
void BM_ZlibSlotBytes(benchmark::State& state) {
  if (!Level().ready || !SaveNewGame(kQuickSaveSlot, kWorkingSlot)) return state.SkipWithError("no save");
  const std::string bytes = SlotBytes(kQuickSaveSlot);
  const std::string path = Level().folder + "/slot.gz";
  const auto write = [&] {
    gzFile f = gzopen(path.c_str(), "wb1");
    if (!f) return false;
    const bool ok = gzwrite(f, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
    return gzclose(f) == Z_OK && ok;
  };
  if (!write()) return state.SkipWithError("the gz file was not written");
  std::string back(bytes.size(), '\0');
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(write());
    } else {
      gzFile f = gzopen(path.c_str(), "rb");
      benchmark::DoNotOptimize(f ? gzread(f, back.data(), unsigned(back.size())) : -1);
      if (f) gzclose(f);
    }
  }
  state.counters["slot_bytes"] = double(bytes.size());
}
BENCHMARK(BM_ZlibSlotBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

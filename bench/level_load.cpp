// Loading time of a large level: a map of many nodes and polygons with many
// materials, and a scene with many level objects and triggers, written with
// the test writers into a temporary game folder and loaded by LoadLevel.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "DemoLevelFolder.h"
#include "core/LevelStart.h"
#include "world/LevelLoad.h"
#include "world/LevelMapFile.h"

namespace {

DemoLevelFolder g_folder;

// tiles x tiles floor quads per node; nodes; materials; level objects; triggers.
void WriteLevel(int tiles, int nodes, int materials, int objects, int triggers) {
  const std::vector<uint8_t> map = mapwriter::WriteMap(demolevel::Map(tiles, nodes, materials));
  scenewriter::SceneFile scene = demolevel::Scene(objects, triggers, 64);
  g_folder.WriteLevel(map, scene);
}

void BM_LoadLevel(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  const int tiles = 16;
  WriteLevel(tiles, nodes, 64, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  char cwd[4096];
  const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
  if (chdir(g_folder.path.c_str()) != 0) {
    state.SkipWithError("cannot enter the level folder");
    return;
  }
  DaytimeFlag = 1;
  for (auto _ : state) {
    LoadLevel("levels/demo.txt", 0);
    benchmark::DoNotOptimize(LevelMaps[0].polygonCount);
  }
  state.counters["polygons"] = static_cast<double>(LevelMaps[0].polygonCount);
  for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
  if (chdir(old.c_str()) != 0) state.SkipWithError("cannot leave the level folder");
}
// Nodes of 256 floor quads, level objects, triggers.
BENCHMARK(BM_LoadLevel)->Args({16, 64, 64})->Args({256, 512, 1024})->Unit(benchmark::kMillisecond);

}  // namespace

// Loading time of a large level: a map of many nodes and polygons with many
// materials (written here with the map format's test writer), and a scene with many level objects and triggers, written with
// the test writers into a temporary game folder and loaded by LoadLevel.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/support/MapWriter.h"
#include "DemoLevelFolder.h"
#include "physics/items/ToolTable.h"
#include "core/LevelRequest.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"

namespace {

DemoLevelFolder g_folder;

// A large map: `nodes` nodes of tiles x tiles floor quads (100 units a side)
// of `materials` materials, side by side along x, lit by one even light-map
// page.
mapwriter::Map LargeMap(int tiles, int nodes, int materials) {
  mapwriter::Map m;
  const float size = 100.0f * float(tiles);
  m.min = {0, -10, 0};
  m.max = {size * float(nodes), 300, size};
  for (int node = 0; node < nodes; ++node) {
    mapwriter::Node n;
    const float x0 = size * float(node);
    n.min = {x0, 0, 0};
    n.max = {x0 + size, 0, size};
    for (int i = 0; i < tiles; ++i)
      for (int j = 0; j < tiles; ++j) {
        const size_t first = n.positions.size();
        mapwriter::AddFloorQuad(n, x0 + 100.0f * float(i), 100.0f * float(j), 100.0f, 0.0f,
                                static_cast<uint16_t>((node + i + j) % materials), 0);
        for (size_t k = first; k < n.positions.size(); ++k) {
          n.uvs[k][2] = (n.positions[k][0] - x0) / size;
          n.uvs[k][3] = n.positions[k][2] / size;
        }
      }
    m.nodes.push_back(n);
  }
  mapwriter::Page page;
  page.width = page.height = 4;
  page.texels = mapwriter::HdrTexels(std::vector<std::array<float, 3>>(16, {0.5f, 0.5f, 0.5f}));
  m.pages.push_back(page);
  for (int i = 0; i < materials; ++i) {
    mapwriter::Record r = mapwriter::MaterialRecord("textures/demo/floor" + std::to_string(i) + ".dds");
    r.Put<uint8_t>(258, 1);  // the texture is loaded with the map
    m.materials.push_back(r);
  }
  m.lights.push_back(mapwriter::LightRecord(1, {0, 1000, 0}, {0, -1, 0}));
  return m;
}

// tiles x tiles floor quads per node; nodes; materials; level objects; triggers.
void WriteLevel(int tiles, int nodes, int materials, int objects, int triggers) {
  const std::vector<uint8_t> map = mapwriter::WriteMap(LargeMap(tiles, nodes, materials));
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

// The start-up's scan for tool files: the file name of every tool id looked
// up in the game folder (10,000 names in one folder, a few of them present),
// as the engine does it before the first level loads.
void BM_StartUpToolScan(benchmark::State& state) {
  char cwd[4096];
  const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
  if (chdir(g_folder.path.c_str()) != 0) {
    state.SkipWithError("cannot enter the level folder");
    return;
  }
  mkdir("tools", 0755);
  for (int id : {1, 2, 3, 12, 40}) {
    char name[32];
    std::snprintf(name, sizeof name, "tools/Tool_%4.4d.TOL", id);
    demolevel::WriteBytes(name, "tool", 4);
  }
  for (auto _ : state) {
    RegisterToolFiles();
    benchmark::DoNotOptimize(ToolCount);
  }
  state.counters["tools"] = static_cast<double>(ToolCount - 1);
  if (chdir(old.c_str()) != 0) state.SkipWithError("cannot leave the level folder");
}
BENCHMARK(BM_StartUpToolScan)->Unit(benchmark::kMillisecond);

}  // namespace

// Level compiler: reading, merging, light-map baking and packing, and
// writing, for the demo scene and for generated scenes of 12,500 to 50,000
// triangles with 16 lights, baked on one thread and on one per core (the
// second argument: 1 or 0). Counters: lumels and light samples (rays) per
// second of the whole compile, and triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "../tests/support/AseWriter.h"
#include "../tools/DemoScene.h"
#include "editor/import/AseScene.h"
#include "editor/compiler/MapCompiler.h"

namespace {

// A terrain of square tiles (50 units) with a low wall across every tenth
// row, and 16 lamps above it: about `triangles` triangles.
std::string GeneratedScene(int triangles) {
  asewriter::Scene s;
  s.materials.push_back({"ground", "textures/ground.dds"});
  s.materials.push_back({"stone", "textures/stone.dds"});
  const int quads = triangles / 2;
  const int side = int(std::sqrt(float(quads)));
  const float tile = 50.0f;
  // Rows of tiles as objects of at most 64 rows each.
  for (int row0 = 0; row0 < side; row0 += 64) {
    asewriter::Object o;
    o.name = "\"ground_" + std::to_string(row0) + "\"";
    for (int r = row0; r < std::min(side, row0 + 64); ++r)
      for (int c = 0; c < side; ++c) {
        const int first = int(o.vertices.size());
        const float x = c * tile, z = r * tile;
        const bool wall = (r % 10) == 5 && (c % 4) != 0;
        if (wall) {
          o.vertices.push_back({x, 0, z});
          o.vertices.push_back({x + tile, 0, z});
          o.vertices.push_back({x + tile, 60, z});
          o.vertices.push_back({x, 60, z});
        } else {
          o.vertices.push_back({x, 0, z});
          o.vertices.push_back({x + tile, 0, z});
          o.vertices.push_back({x + tile, 0, z + tile});
          o.vertices.push_back({x, 0, z + tile});
        }
        for (int k = 0; k < 4; ++k) o.tverts.push_back({float(k == 1 || k == 2), float(k >= 2)});
        const int m = wall ? 1 : (r + c) % 2;
        o.faces.push_back({first, first + 1, first + 2, m, 0});
        o.faces.push_back({first, first + 2, first + 3, m, 0});
        o.tfaces.push_back({first, first + 1, first + 2});
        o.tfaces.push_back({first, first + 2, first + 3});
      }
    s.objects.push_back(o);
  }
  const float extent = side * tile;
  for (int i = 0; i < 16; ++i) {
    asewriter::Light l;
    l.name = "\"lamp" + std::to_string(i) + "\"";
    l.position = {extent * (0.125f + 0.25f * float(i % 4)), 120.0f, extent * (0.125f + 0.25f * float(i / 4))};
    l.nearDist = 50;
    l.farDist = 400;
    s.lights.push_back(l);
  }
  return asewriter::Write(s);
}

void Compile(benchmark::State& state, const std::string& text, int threads, int antialiasing = 0,
             int quality = 0) {
  mapc::CompileSettings settings;
  settings.threads = threads;
  settings.Antialiasing = antialiasing;
  settings.LightmapQuality = quality;
  uint64_t lumels = 0, samples = 0;
  size_t triangles = 0;
  for (auto _ : state) {
    mapc::AseScene scene;
    mapc::SummaryLog log;
    mapc::CompiledMap map;
    std::string error;
    std::vector<uint8_t> mapBytes, nakBytes;
    if (!mapc::ReadAseScene(text, settings, scene, log, error) ||
        !mapc::BakeScene(scene, settings, map, log, error) ||
        !mapc::WriteLevelMap(scene, settings, map, mapBytes, nakBytes, log, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    lumels += map.lumels;
    samples += map.samplesTaken;
    triangles = scene.triangles.size();
    benchmark::DoNotOptimize(mapBytes.data());
  }
  state.counters["lumels/s"] = benchmark::Counter(double(lumels), benchmark::Counter::kIsRate);
  state.counters["samples/s"] = benchmark::Counter(double(samples), benchmark::Counter::kIsRate);
  state.counters["triangles"] = double(triangles);
}

void BM_CompileDemoScene(benchmark::State& state) {
  Compile(state, asewriter::Write(demoscene::DemoAse()), int(state.range(0)));
}
BENCHMARK(BM_CompileDemoScene)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompileGeneratedScene(benchmark::State& state) {
  Compile(state, GeneratedScene(int(state.range(0))), int(state.range(1)));
}
BENCHMARK(BM_CompileGeneratedScene)
    ->ArgsProduct({{12500, 25000, 50000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// Baking dominates: 12,500 triangles at high quality with 3 x 3 rays per
// lumel, on one thread and on one per core.
void BM_CompileBakeHeavy(benchmark::State& state) {
  Compile(state, GeneratedScene(12500), int(state.range(0)), 2, 1);
}
BENCHMARK(BM_CompileBakeHeavy)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

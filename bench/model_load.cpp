// Reading ".msh" model files from memory into model records, reported per
// megabyte of file: the demo's twenty-bone person (mostly the fixed
// animation tables every file carries) and a 40000-vertex skinned grid with
// weighted vertices. No device: the time is the reader's own.
// bytes_per_second gives the rate; "s_per_MB" the load time per megabyte.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "../tools/MeshWriter.h"
#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"

namespace {

namespace mw = meshwriter;

// A grid of `side` x `side` vertices over three bones, every third vertex
// weighted between two bones, with a 31-frame animation.
mw::Mesh SkinnedGrid(int side) {
  mw::Mesh m;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      m.positions.push_back({float(x), float(y), std::sin(float(x + y) * 0.1f)});
      m.normals.push_back({0, 0, 1});
      m.uvs.push_back({float(x) / float(side), float(y) / float(side)});
    }
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      const uint16_t a = uint16_t(y * side + x), b = uint16_t(a + 1), c = uint16_t(a + side), d = uint16_t(c + 1);
      const uint16_t quad[6] = {a, b, c, c, b, d};
      m.triangles.insert(m.triangles.end(), quad, quad + 6);
    }
  m.bones = {mw::Bone("Bip01", "Scene Root"), mw::Bone("Bip01 Spine", "Bip01"), mw::Bone("Bip01 Head", "Bip01 Spine")};
  for (uint16_t v = 0; v < m.positions.size(); ++v) {
    if (v % 3 == 0)
      m.weighted.push_back({v, {1, 2}, {0.7f, 0.3f}});
    else
      m.bones[v % 2].rigidVertices.push_back(v);
  }
  m.frames = 31;
  m.animations = {{0, 0, 30, 0}};
  m.materials.push_back({"textures/grid.dds", m.triangles});
  return m;
}

void Load(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  for (auto _ : state) {
    ModelRecord record;
    ReadMeshBytes(&record, bytes.data(), bytes.size(), "models/bench.msh", 0, 0, 0, 0);
    if (!record.Loaded) {
      state.SkipWithError("the model did not load");
      break;
    }
    benchmark::DoNotOptimize(record.VertexCount);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["file_KB"] = double(bytes.size()) / 1024.0;
  // Megabytes read per second, inverted: seconds of loading per megabyte.
  state.counters["s_per_MB"] = benchmark::Counter(double(bytes.size()) / (1024.0 * 1024.0),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_LoadPersonModel(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = mw::Write(mw::BoxFigure());
  Load(state, bytes);
}

void BM_LoadSkinnedGrid(benchmark::State& state) {
  static const std::vector<uint8_t> bytes = mw::Write(SkinnedGrid(200));
  Load(state, bytes);
}

}  // namespace

BENCHMARK(BM_LoadPersonModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSkinnedGrid)->Unit(benchmark::kMillisecond);

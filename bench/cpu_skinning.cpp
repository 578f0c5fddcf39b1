// Processor skinning of a 20000-vertex model with 30 bones (a third of the
// vertices with three influences, the rest rigid), plain path and vector
// path side by side, both layouts. items_per_second counts vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "persons/models/ModelSkinning.h"
#include "persons/models/ModelTable.h"
#include "base/winapi/d3dx_math.h"

namespace {

// A single Fixture holds the model, the bone matrices and the output buffer, and the four
// benchmarks share it through Run, which picks the skinning path and the layout. Both paths
// therefore read identical input and overwrite the same output.
constexpr uint32_t kVertices = 20000, kBones = 30;

struct Fixture {
  ModelRecord model;
  std::vector<float> matrices;
  std::vector<float> out;
  Fixture() {
    model.VertexCount = kVertices;
    model.BoneCount = kBones;
    model.Bones.resize(kBones);
    for (uint32_t v = 0; v < kVertices; ++v) {
      const float f = float(v);
      const float p[4] = {std::sin(f) * 50, std::cos(f) * 80, f * 0.01f, 1};
      const float n[4] = {0, 1, 0, 0}, t[4] = {1, 0, 0, 0}, b[4] = {0, 0, 1, 0};
      model.Positions.insert(model.Positions.end(), p, p + 4);
      model.Normals.insert(model.Normals.end(), n, n + 4);
      model.Tangents.insert(model.Tangents.end(), t, t + 4);
      model.Binormals.insert(model.Binormals.end(), b, b + 4);
      // Since 30 is a multiple of 3, weighted vertices start only at bones 0, 3 up to 27, and the
      // others are rigid. Vertex 33 blends bones 3, 4 and 5 with weights summing to 1, while
      // vertex 31 hangs on bone 1 alone.
      const uint16_t bone = uint16_t(v % kBones);
      if (v % 3 == 0)
        model.Weighted.push_back({uint16_t(v), {bone, uint16_t((bone + 1) % kBones), uint16_t((bone + 2) % kBones)},
                                  {0.6f, 0.3f, 0.1f}});
      else
        model.Bones[bone].rigidVertices.push_back(uint16_t(v));
    }
    for (uint32_t b = 0; b < kBones; ++b) {
      D3DXMATRIX r, t, m;
      D3DXMatrixRotationYawPitchRoll(&r, 0.1f * float(b), 0.2f, -0.05f * float(b));
      D3DXMatrixTranslation(&t, float(b), 2.0f, -float(b));
      // With row vectors this product rotates first and translates second, so the bone's offset is
      // not itself rotated.
      D3DXMatrixMultiply(&m, &r, &t);
      const float* f = &m._11;
      matrices.insert(matrices.end(), f, f + 16);
    }
    // Sixteen floats, 64 bytes, per vertex leave room for the tangent layout; the run without
    // tangents reuses the buffer.
    out.assign(size_t(kVertices) * 16, 0.0f);
  }
};

Fixture& Shared() {
  // Built on the first call, which Run makes before its timed loop.
  static Fixture f;
  return f;
}

void Run(benchmark::State& state, bool vector, bool tangent) {
  Fixture& f = Shared();
  for (auto _ : state) {
    if (vector)
      SkinVerticesVector(&f.model, f.out.data(), f.matrices.data(), tangent);
    else
      SkinVerticesPlain(&f.model, f.out.data(), f.matrices.data(), tangent);
    // Exposing the pointer and clobbering memory makes the compiler treat the skinned output as
    // read, so the writes cannot be dropped.
    benchmark::DoNotOptimize(f.out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

void BM_SkinPlain32(benchmark::State& s) { Run(s, false, false); }
void BM_SkinVector32(benchmark::State& s) { Run(s, true, false); }
void BM_SkinPlain64(benchmark::State& s) { Run(s, false, true); }
void BM_SkinVector64(benchmark::State& s) { Run(s, true, true); }

}  // namespace

BENCHMARK(BM_SkinPlain32);
BENCHMARK(BM_SkinVector32);
BENCHMARK(BM_SkinPlain64);
BENCHMARK(BM_SkinVector64);

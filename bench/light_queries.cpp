// Light queries with a full light table: LightColorAt per call (256 world
// lights and 256 dynamic lights about the queried points, with and without
// the occlusion test), the per-frame effect step of 256 world lights, and
// the material passes' light choice for 500 material draws a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "base/math/MathUtilRandom.h"
#include "effects/DynamicLights.h"
#include "scene/MaterialPasses.h"
#include "device/CameraState.h"
#include "world/WorldLights.h"
#include "world/LevelMapFile.h"

namespace {

// 256 world lights on a 16 x 16 grid 400 apart, every tenth flickering, and
// 256 queued dynamic lights made current.
void FillLights() {
  FreeLevelMapContents(LevelMaps[0]);
  for (int i = 0; i < 256; ++i) {
    auto l = std::make_unique<WorldLight>(ZeroWorldLight());
    l->Enabled = 1;
    l->VisibleThisFrame = 1;
    l->UsesAttenuation = 1;
    l->Position[0] = float(i % 16) * 400.0f;
    l->Position[2] = float(i / 16) * 400.0f;
    l->Position[1] = 200.0f;
    l->AttenStart = 100.0f;
    l->AttenEnd = 600.0f;
    l->RangeSq = l->AttenEnd * l->AttenEnd;
    l->EffectKind = i % 10 == 0 ? 0 : -1;
    l->Intensity = 0xFFFFFFFFu;
    for (float& c : l->BaseColour) c = 0.3f;
    WorldLightList().push_back(std::move(l));
  }
  QueuedLightCount = 0;
  for (int i = 0; i < kDynamicLightCapacity; ++i) {
    const float p[3] = {float(i % 16) * 400.0f + 50.0f, 100.0f, float(i / 16) * 400.0f};
    AddDynamicLight(p, 300.0f, 0xFFC080, 0, 0, 0, 0, nullptr, -1, 0);
  }
  StartDynamicLightFrame();
  for (float& e : CameraState.eye) e = 3000.0f;
}

void BM_LightColorAt(benchmark::State& state) {
  FillLights();
  const bool occlusion = state.range(0) != 0;
  // No physics world: the occlusion test is the level swept-box test (no
  // level loaded: nothing blocks).
  int i = 0;
  for (auto _ : state) {
    const float p[3] = {float(i % 6000), 50.0f, float((i * 7) % 6000)};
    benchmark::DoNotOptimize(LightColorAt(p, 0, 0, occlusion, false));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LightColorAt)->Arg(0)->Arg(1);

void BM_UpdateLightEffects256(benchmark::State& state) {
  FillLights();
  for (auto _ : state) UpdateLightEffects(LevelMaps[0], 1.0f);
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_UpdateLightEffects256);

// One frame: 500 material draws each choosing its four lights from 256.
void BM_MaterialLightChoiceFrame(benchmark::State& state) {
  FillLights();
  D3DXVECTOR4 out[12];
  for (auto _ : state) {
    for (int d = 0; d < 500; ++d) {
      const float centre[3] = {float((d * 37) % 6000), 0.0f, float((d * 91) % 6000)};
      benchmark::DoNotOptimize(ChooseMaterialLights(centre, out));
    }
  }
  state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_MaterialLightChoiceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

// Decals: placement with clipping (a decal laid on a wall of 50-unit quads
// at a corner with the floor: level polygons gathered, cut by the decal's
// square and packed; goal under 100 microseconds a decal), and the frame's
// draw of 1,024 live decals on the gl backend (expiry, culling, the batch
// fill and the draw; goal under 1 ms a frame). items_per_second counts
// decals.
#include <benchmark/benchmark.h>

#include "../tests/support/DecalTestLevel.h"
#include "../tests/support/EngineDevice.h"
#include "GlBenchDevice.h"
#include "core/MathUtilRandom.h"
#include "render/Decals.h"
#include "render/FrameClock.h"
#include "render/TextureTables.h"
#include "render/ViewFrustum.h"

namespace {

// A wall x = 0 and a floor y = 0, each 16 x 16 quads of 50 units.
void BuildCorner(DecalTestLevel& level) {
  for (int a = 0; a < 16; ++a)
    for (int b = 0; b < 16; ++b) {
      const float u = a * 50.0f, v = b * 50.0f;
      level.AddPolygon({{0, u, v}, {0, u + 50, v}, {0, u + 50, v + 50}, {0, u, v + 50}});
      level.AddPolygon({{u, 0, v}, {u, 0, v + 50}, {u + 50, 0, v + 50}, {u + 50, 0, v}});
    }
}

void BM_PlaceDecalWithClipping(benchmark::State& state) {
  DecalTestLevel level;
  BuildCorner(level);
  SetDecalLevelMap(level.map.get());
  ClearDecals();
  SceneClock = 0.0;
  EngineSrand(5);
  int n = 0;
  for (auto _ : state) {
    // Near the corner: pieces on both surfaces, cut at quad edges.
    D3DXVECTOR3 at(3.0f, float(20 + n % 300), float(20 + (n * 7) % 700));
    benchmark::DoNotOptimize(AddDecalAt(at, nullptr, 12.0f, 2, 0, 0, 0));
    if (++n % 1000 == 0) ClearDecals();
  }
  state.SetItemsProcessed(state.iterations());
  ClearDecals();
  SetDecalLevelMap(nullptr);
}
BENCHMARK(BM_PlaceDecalWithClipping)->Unit(benchmark::kMicrosecond);

void BM_Draw1024DecalsGl(benchmark::State& state) {
  GlBenchDevice gl;
  if (!gl.Open(640, 480)) {
    state.SkipWithError("no OpenGL 3.3 core device");
    return;
  }
  SetEngineDevice(gl.device, gl.params);
  DecalTestLevel level;
  BuildCorner(level);
  SetDecalLevelMap(level.map.get());
  ClearDecals();
  ClearDecalKinds();
  SetDecalKind(0, nullptr, nullptr, nullptr, nullptr, 8, 8, 0);
  // The atlas picture: a blank texture in the table's last slot.
  const int32_t slot = kModelTextureTableSize - 1;
  if (gl.device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ModelTextureTable[slot].texture,
                               nullptr) != D3D_OK) {
    state.SkipWithError("no texture");
    return;
  }
  DecalKinds[0].diffuse = slot;
  SceneClock = 0.0;
  for (int n = 0; n < kDecalSlotCount; ++n) {
    D3DXVECTOR3 at(3.0f, float(20 + n % 300), float(20 + (n * 7) % 700));
    AddDecalAt(at, nullptr, 12.0f, 2, 0, 0, 0);
  }
  FrameViewFrustum = ViewFrustum();  // every decal in view
  for (auto _ : state) {
    gl.device->BeginScene();
    DrawDecals();
    gl.device->EndScene();
    if (gl.finish) gl.finish();
  }
  state.SetItemsProcessed(state.iterations() * kDecalSlotCount);
  ClearDecals();
  ReleaseDecalBuffers();
  SafeRelease(ModelTextureTable[slot].texture);
  SetDecalLevelMap(nullptr);
  RenderDevice.device = nullptr;
}
BENCHMARK(BM_Draw1024DecalsGl)->Unit(benchmark::kMillisecond);

}  // namespace

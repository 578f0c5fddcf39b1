// Shadow caster upkeep and split selection: the per-frame caster update with
// 256 shadow lights in view and 1000 level objects of which a share moves
// past the re-test distance every frame, and the caster selection of one sun
// split over 2000 placed map models and the same objects.
#include <benchmark/benchmark.h>

#include <memory>

#include "persons/ModelTable.h"
#include "render/EffectPasses.h"
#include "render/ShadowLights.h"
#include "render/SunShadowSplits.h"
#include "render/WorldLights.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "world/NakModel.h"

namespace {

constexpr int kModel = 900;
ModelRecord Model;

// 256 point lights on a 16 x 16 grid 400 apart, a sun, 1000 objects and
// 2000 placed models spread over the same area.
void FillLevel() {
  FreeLevelMapContents(LevelMaps[0]);
  NakModels.rows.clear();
  ShadowObjectStates().clear();
  Model.Loaded = 1;
  ModelTable[kModel] = &Model;
  PassState.shaderLighting = 1;
  PassState.farDistance = 9000;
  for (int i = 0; i < 257; ++i) {
    auto l = std::make_unique<WorldLight>(ZeroWorldLight());
    l->Enabled = 1;
    l->ShadowMode = 1;
    l->VisibleThisFrame = 1;
    l->Position[0] = float(i % 16) * 400.0f;
    l->Position[2] = float(i / 16) * 400.0f;
    l->AttenEnd = 600.0f;
    if (i == 256) {
      l->LightKind = 1;
      l->ShadowMode = 2;
      l->Direction[0] = 0.3f, l->Direction[1] = 0.9f, l->Direction[2] = 0.3f;
    }
    WorldLightList().push_back(std::move(l));
  }
  SunLightIndex = 256;
  for (int i = 0; i < 1000; ++i) {
    NakModel o;
    o.active = 1;
    o.visible = 1;
    o.model = kModel;
    o.position[0] = float((i * 37) % 6400);
    o.position[2] = float((i * 91) % 6400);
    o.boxMax[0] = o.boxMax[1] = o.boxMax[2] = 40.0f;
    NakModels.rows.push_back(o);
  }
  for (int i = 0; i < 2000; ++i) {
    MapModelInstance m;
    m.stored.modelIndex = kModel;
    m.stored.enabled = 1;
    m.stored.radius = float(20 + i % 300);
    const D3DXVECTOR3 c(float((i * 53) % 6400), 0, float((i * 29) % 6400));
    m.worldMin = c - D3DXVECTOR3(30, 30, 30);
    m.worldMax = c + D3DXVECTOR3(30, 30, 30);
    m.distance = c.z;
    LevelMaps[0].mapModels.push_back(m);
  }
  CreateShadowLights(LevelMaps[0]);
}

void BM_UpdateShadowCasters(benchmark::State& state) {
  FillLevel();
  const int movers = int(state.range(0));
  float step = 60.0f;
  for (auto _ : state) {
    for (int i = 0; i < movers; ++i) NakModels.rows[size_t(i)].position[0] += step;
    step = -step;
    UpdateShadowCasters(false);
  }
  state.SetLabel(std::to_string(movers) + " movers, 256 lights");
}
BENCHMARK(BM_UpdateShadowCasters)->Arg(10)->Arg(100)->Arg(1000);

void BM_SetupShadowSplit(benchmark::State& state) {
  FillLevel();
  SetShadowSettingsDefaults();
  DeferredDirLight& d = Deferred_Dir_Light;
  const D3DXVECTOR3 eye(3200, 200, -500), at(3200, 150, 500), up(0, 1, 0);
  D3DXMatrixLookAtLH(&d.View, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&d.Projection, 1.0f, 4.0f / 3.0f, 1, 9000);
  d.CameraEye = eye;
  d.CameraForward = D3DXVECTOR3(0, -0.05f, 1);
  d.ReceiverMin = D3DXVECTOR3(0, -500, 0);
  d.ReceiverMax = D3DXVECTOR3(6400, 1000, 6400);
  d.StaticShadow = 0;
  const int split = int(state.range(0));
  for (auto _ : state) SetupShadowSplit(split);
}
BENCHMARK(BM_SetupShadowSplit)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

// Shadow caster upkeep and split selection: the per-frame caster update with
// 256 shadow lights in view and 1000 level objects of which a share moves
// past the re-test distance every frame, and the caster selection of one sun
// split over 2000 placed map models and the same objects; and the shadow-map
// pass of the nearest of those lights on the null device.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../tests/support/NullTestDevice.h"
#include "DemoLevelFolder.h"
#include "device/RenderDevice.h"
#include "scene/shadows/ShadowMaps.h"

#include "persons/models/ModelTable.h"
#include "effects/EffectPasses.h"
#include "scene/shadows/ShadowLights.h"
#include "scene/shadows/SunShadowSplits.h"
#include "world/WorldLights.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "world/NakModel.h"

namespace {

constexpr int kModel = 900;
ModelRecord Model;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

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

// The shadow-map pass on the null device: the four nearest of the 256
// lights with all six faces in view, each face drawing the casters of its
// light's list that lie in it (boxes of 12 triangles). With argument 0 the
// caster lists are emptied: what the targets and their clears cost alone.
void BM_RenderShadowMaps(benchmark::State& state) {
  DemoLevelFolder folder;
  mkdir((folder.path + "/pshaders").c_str(), 0755);
  const std::string effect = ReadAll(std::string(ENGINE_SOURCE_DIR) + "/demo/pshaders/shadowmaps.psh");
  demolevel::WriteBytes(folder.path + "/pshaders/shadowmaps.psh", effect.data(), effect.size());
  char cwd[4096];
  const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
  if (effect.empty() || chdir(folder.path.c_str()) != 0) {
    state.SkipWithError("no caster effect");
    return;
  }
  NullTestDevice null;
  if (null.Open(NullTestDevice::Params(640, 480)) != D3D_OK) {
    state.SkipWithError("no null device");
    (void)chdir(old.c_str());
    return;
  }
  RenderDevice.device = null.device;
  FillLevel();
  // A box of 8 corners and 12 triangles for every object.
  Model.VertexCount = 8;
  Model.FaceCount = 12;
  Model.BoneCount = 1;
  Model.Positions.clear();
  for (int c = 0; c < 8; ++c)
    for (float v : {c & 1 ? 40.0f : -40.0f, c & 2 ? 40.0f : -40.0f, c & 4 ? 40.0f : -40.0f, 1.0f})
      Model.Positions.push_back(v);
  Model.Triangles = {0, 1, 2, 2, 1, 3, 4, 6, 5, 5, 6, 7, 0, 4, 1, 1, 4, 5,
                     2, 3, 6, 6, 3, 7, 0, 2, 4, 4, 2, 6, 1, 5, 3, 3, 5, 7};
  for (NakModel& o : NakModels.rows) {
    o.scale[0] = o.scale[1] = o.scale[2] = 1.0f;
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, o.position[0], o.position[1], o.position[2]);
    std::memcpy(o.worldMatrix, &world, sizeof o.worldMatrix);
    for (int k = 0; k < 3; ++k) o.boundsCentre[k] = o.position[k];
  }
  for (size_t i = 0; i < 256; ++i) {
    WorldLight& l = *WorldLightList()[i];
    l.ViewDistance = float(i);
    for (uint8_t& f : l.FaceVisible) f = 1;
  }
  if (state.range(0) == 0)
    for (ShadowLight& s : ShadowLights) s.Casters.clear();
  LevelMaps[0].loaded = 1;
  CreateShadowMaps(null.device);
  uint32_t draws = 0;
  for (auto _ : state) {
    RenderShadowMaps(LevelMaps[0]);
    draws = 0;
    for (const LightShadow& s : FrameLightShadows()) draws += s.casterDraws;
  }
  state.SetLabel(std::to_string(FrameLightShadows().size()) + " lights, " + std::to_string(draws) +
                 " caster draws a frame");
  ReleaseShadowMaps();
  LevelMaps[0].loaded = 0;
  RenderDevice.device = nullptr;
  null.Close();
  (void)chdir(old.c_str());
}
BENCHMARK(BM_RenderShadowMaps)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

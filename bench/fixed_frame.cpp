// CPU time of one frame of the demo level on the null backend, the
// fixed-function frame beside the shader path's: device check, the world pass
// (polygon collection into the per-material batches, the map draws),
// interface and the frame clock. The deferred frame ("deffered" 1: the world
// pass into the G-buffer, the light passes of the demo's two lamps, the
// composite) stands beside the forward shader path with the same effects
// and scene targets ("deffered" 2).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "../tests/support/EngineDevice.h"
#include "../tests/support/NullTestDevice.h"
#include "DemoLevelFolder.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/InitApp.h"
#include "core/LevelStart.h"
#include "game/Menu.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/window.h"
#include "render/DeferredEffects.h"
#include "render/DeferredPasses.h"
#include "render/EffectSets.h"
#include "render/FixedFrame.h"
#include "render/RenderSurfaces.h"
#include "render/ShaderFrame.h"
#include "render/InitAppRender.h"
#include "render/WorkerRender.h"
#include "world/LevelLoad.h"
#include "world/LevelMapFile.h"

namespace {

DemoLevelFolder g_folder;

// The demo's effect files in the level folder.
void CopyDemoShaders(const std::string& folder) {
  mkdir((folder + "/pshaders").c_str(), 0755);
  for (const char* part : {"shdrs.psh", "level.fxh", "grass.fxh", "deffered.psh"}) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/demo/pshaders/" + part, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::ofstream(folder + "/pshaders/" + part, std::ios::binary) << text.str();
  }
}

// The shader path with the scene targets and the demo's effects: "deffered"
// 1 (the deferred frame) or 2 (forward).
void ShaderFrameWithEffects(benchmark::State& state, uint8_t mode) {
  NullTestDevice null;
  if (null.OpenOnWindow(640, 480) != D3D_OK) {
    state.SkipWithError("no null device");
    return;
  }
  IDirect3DDevice9* device = null.device;
  SetEngineDevice(device, null.params);
  g_folder.WriteLevel(mapwriter::WriteMap(demolevel::Map(static_cast<int>(state.range(0)), 0, 2)),
                      *std::make_unique<scenewriter::SceneFile>(demolevel::Scene()));
  CopyDemoShaders(g_folder.path);
  char cwd[4096];
  const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
  if (chdir(g_folder.path.c_str()) != 0) {
    state.SkipWithError("cannot enter the level folder");
    return;
  }
  DaytimeFlag = 1;
  cv::deffered = mode;
  LoadLevel("levels/demo.txt", 1);
  MenuState = 0;
  ScenePostprocessing = 1;
  ScreenWidth = 640;
  ScreenHeight = 480;
  CreateMainObjects();
  LoadSceneEffects();
  LoadDeferredEffects();
  if (mode == 1 && (!DeferredBuffers[1] || !DeferredEffectSet.effects[0])) {
    state.SkipWithError("no G-buffer or no deferred effect");
  } else {
    // Both lamps of the first room's side in view.
    CameraState.eye[0] = 0.0f;
    CameraState.eye[1] = 400.0f;
    CameraState.eye[2] = -300.0f;
    CameraState.target[0] = 0.0f;
    CameraState.target[1] = 0.0f;
    CameraState.target[2] = 300.0f;
    for (auto _ : state) {
      benchmark::DoNotOptimize(RenderFrame());
      d3d9::ClearDeviceRecord(device);
    }
    state.counters["lights"] = static_cast<double>(VisibleLights.omni + VisibleLights.spot);
  }
  ClearEffectSet(SceneEffectSet);
  ClearEffectSet(DeferredEffectSet);
  ReleaseMainObjects();
  ScenePostprocessing = 0;
  for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
  MenuState = 1;
  RenderDevice.device = nullptr;
  null.Close();
  cv::deffered = 0;
  (void)chdir(old.c_str());
}

// One frame driver over the demo level with `tiles` floor tiles per room.
void FrameDemoLevel(benchmark::State& state, bool shaderPath) {
  NullTestDevice null;
  if (null.OpenOnWindow(640, 480) != D3D_OK) {
    state.SkipWithError("no null device");
    return;
  }
  IDirect3DDevice9* device = null.device;
  SetEngineDevice(device, null.params);

  const int tiles = static_cast<int>(state.range(0));
  const std::vector<uint8_t> map = mapwriter::WriteMap(demolevel::Map(tiles, 0, 2));
  scenewriter::SceneFile scene = demolevel::Scene();
  g_folder.WriteLevel(map, scene);
  char cwd[4096];
  const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
  if (chdir(g_folder.path.c_str()) != 0) {
    state.SkipWithError("cannot enter the level folder");
    return;
  }
  DaytimeFlag = 1;
  LoadLevel("levels/demo.txt", 1);
  cv::deffered = shaderPath ? 2 : 0;
  MenuState = 0;
  ScenePostprocessing = 0;
  CameraState.eye[0] = -250.0f;
  CameraState.eye[1] = 150.0f;
  CameraState.eye[2] = -300.0f;
  CameraState.target[0] = -250.0f;
  CameraState.target[1] = 150.0f;
  CameraState.target[2] = 500.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(shaderPath ? RenderFrame() : RenderFrameFixed());
    d3d9::ClearDeviceRecord(device);
  }
  state.counters["polygons"] = static_cast<double>(LevelMaps[0].polygonCount);
  for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
  MenuState = 1;
  RenderDevice.device = nullptr;
  null.Close();
  cv::deffered = 0;
  (void)chdir(old.c_str());
}

void BM_FixedFrameDemoLevel(benchmark::State& state) { FrameDemoLevel(state, false); }
void BM_ShaderFrameDemoLevel(benchmark::State& state) { FrameDemoLevel(state, true); }
void BM_DeferredFrameDemoLevel(benchmark::State& state) { ShaderFrameWithEffects(state, 1); }
void BM_ForwardShaderFrameWithEffects(benchmark::State& state) { ShaderFrameWithEffects(state, 2); }
BENCHMARK(BM_ShaderFrameDemoLevel)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeferredFrameDemoLevel)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForwardShaderFrameWithEffects)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FixedFrameDemoLevel)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

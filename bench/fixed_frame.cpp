// CPU time of one frame of the demo level on the null backend, the
// fixed-function frame beside the shader path's: device check, the world pass
// (polygon collection into the per-material batches, the map draws),
// interface and the frame clock. The deferred frame ("deffered" 1: the world
// pass into the G-buffer, the light passes of the demo's two lamps, the
// composite) stands beside the forward shader path with the same effects
// and scene targets ("deffered" 2). On the null backend the deferred frame's
// two full-screen copies between the 8-bit scene target and the half-float
// lit-colour buffer are converted pixel by pixel in memory, which a real
// device does not pay on the processor.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "../tests/support/EngineDevice.h"
#include "../tests/support/NullTestDevice.h"
#include "../tests/support/CompiledDemo.h"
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

// The frames measured: the fixed-function frame, the shader path without
// effects or scene targets, and the shader path with the demo's effects and
// the scene targets in the deferred mode ("deffered" 1) and forward (2).
enum class Frame { Fixed, ShaderPlain, Deferred, ForwardWithEffects };

// One frame driver over the demo level with `tiles` (the argument) floor
// tiles per room.
void FrameDemoLevel(benchmark::State& state, Frame kind) {
  NullTestDevice null;
  if (null.OpenOnWindow(640, 480) != D3D_OK) {
    state.SkipWithError("no null device");
    return;
  }
  IDirect3DDevice9* device = null.device;
  SetEngineDevice(device, null.params);

  const int tiles = static_cast<int>(state.range(0));
  const std::vector<uint8_t> map =
      tiles == 5 ? compileddemo::MapBytes() : compileddemo::CompileScene(demoscene::DemoAse(tiles));
  scenewriter::SceneFile scene = demolevel::Scene();
  g_folder.WriteLevel(map, scene);
  const bool effects = kind == Frame::Deferred || kind == Frame::ForwardWithEffects;
  if (effects) CopyDemoShaders(g_folder.path);
  char cwd[4096];
  const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
  if (chdir(g_folder.path.c_str()) != 0) {
    state.SkipWithError("cannot enter the level folder");
    return;
  }
  DaytimeFlag = 1;
  cv::deffered = kind == Frame::Fixed ? 0 : kind == Frame::Deferred ? 1 : 2;
  LoadLevel("levels/demo.txt", 1);
  MenuState = 0;
  ScenePostprocessing = effects ? 1 : 0;
  if (effects) {
    ScreenWidth = 640;
    ScreenHeight = 480;
    CreateMainObjects();
    LoadSceneEffects();
    LoadDeferredEffects();
  }
  // Along the first room; with effects, from above with both lamps in view.
  const float eye[3] = {effects ? 0.0f : -250.0f, effects ? 400.0f : 150.0f, -300.0f};
  const float target[3] = {effects ? 0.0f : -250.0f, effects ? 0.0f : 150.0f, effects ? 300.0f : 500.0f};
  for (int i = 0; i < 3; ++i) {
    CameraState.eye[i] = eye[i];
    CameraState.target[i] = target[i];
  }
  if (kind == Frame::Deferred && (!DeferredBuffers[1] || !DeferredEffectSet.effects[0])) {
    state.SkipWithError("no G-buffer or no deferred effect");
  } else {
    for (auto _ : state) {
      benchmark::DoNotOptimize(kind == Frame::Fixed ? RenderFrameFixed() : RenderFrame());
      d3d9::ClearDeviceRecord(device);
    }
  }
  state.counters["polygons"] = static_cast<double>(LevelMaps[0].polygonCount);
  if (effects) {
    state.counters["lights"] = static_cast<double>(VisibleLights.omni + VisibleLights.spot);
    ClearEffectSet(SceneEffectSet);
    ClearEffectSet(DeferredEffectSet);
    ReleaseMainObjects();
  }
  ScenePostprocessing = 0;
  for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
  MenuState = 1;
  RenderDevice.device = nullptr;
  null.Close();
  cv::deffered = 0;
  (void)chdir(old.c_str());
}

void BM_FixedFrameDemoLevel(benchmark::State& state) { FrameDemoLevel(state, Frame::Fixed); }
void BM_ShaderFrameDemoLevel(benchmark::State& state) { FrameDemoLevel(state, Frame::ShaderPlain); }
void BM_DeferredFrameDemoLevel(benchmark::State& state) { FrameDemoLevel(state, Frame::Deferred); }
void BM_ForwardShaderFrameWithEffects(benchmark::State& state) { FrameDemoLevel(state, Frame::ForwardWithEffects); }
BENCHMARK(BM_ShaderFrameDemoLevel)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeferredFrameDemoLevel)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForwardShaderFrameWithEffects)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FixedFrameDemoLevel)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

// CPU time of one frame of the demo level on the null backend, the
// fixed-function frame beside the shader path's: device check, the world pass
// (polygon collection into the per-material batches, the map draws),
// interface and the frame clock. The deferred frame ("deffered" 1: the world
// pass into the G-buffer, the light passes of the demo's two lamps, the
// composite) stands beside the forward shader path with the same effects
// and scene targets ("deffered" 2). On the null backend the deferred frame's
// two full-screen copies between the 8-bit scene target and the half-float
// lit-colour buffer are converted pixel by pixel in memory, which a real
// device does not pay on the processor. The same two shader-path frames also
// run on the gl backend (SDL's offscreen driver, Mesa's llvmpipe) at 1024 x
// 768 with all of the demo's effects and HDR on, as the game draws them, each
// frame waited for, where the pixels are paid for: the deferred frame's cost
// beside the forward one's.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/support/EngineDevice.h"
#include "../tests/support/NullTestDevice.h"
#include "../tests/support/CompiledDemo.h"
#include "../tests/support/TestPresentParams.h"
#include "DemoLevelFolder.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"

#include "core/LevelRequest.h"
#include "app/ServiceBindings.h"
#include "game/Menu.h"
#include "core/LoopState.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/win32/window.h"
#include "device/DeferredEffects.h"
#include "scene/DeferredPasses.h"
#include "device/EffectSets.h"
#include "scene/FixedFrame.h"
#include "device/surfaces/RenderSurfaces.h"
#include "scene/ShaderFrame.h"
#include "device/RenderDevice.h"
#include "device/CameraState.h"
#include "scene/shadows/ShadowMaps.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"

namespace {

DemoLevelFolder g_folder;

// The demo's effect files in the level folder: those of the scene and the
// deferred chain, or (all) every file of the demo's effect folder with its
// compiled caches, as the game loads them.
void CopyDemoShaders(const std::string& folder, bool all) {
  mkdir((folder + "/pshaders").c_str(), 0755);
  const std::string source = std::string(ENGINE_SOURCE_DIR) + "/demo/pshaders/";
  std::vector<std::string> parts = {"shdrs.psh", "level.fxh", "grass.fxh", "deffered.psh"};
  if (all) {
    parts.clear();
    if (DIR* dir = opendir(source.c_str())) {
      while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') parts.push_back(e->d_name);
      closedir(dir);
    }
  }
  for (const std::string& part : parts) {
    std::ifstream in(source + part, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::ofstream(folder + "/pshaders/" + part, std::ios::binary) << text.str();
  }
}

// The frames measured: the fixed-function frame, the shader path without
// effects or scene targets, and the shader path with the demo's effects and
// the scene targets in the deferred mode ("deffered" 1) and forward (2).
enum class Frame { Fixed, ShaderPlain, Deferred, ForwardWithEffects };

// A device on the gl backend in a hidden window; no device where the
// machine has no OpenGL 3.3 core.
struct GlBenchDevice {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  SDL_Window* window = nullptr;
  HWND hwnd = nullptr;
  D3DPRESENT_PARAMETERS params{};
  void (*finish)() = nullptr;

  bool Open(UINT width, UINT height) {
    setenv("ENGINE_RENDERER", "gl", 1);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) return false;
    window = SDL_CreateWindow("bench", 0, 0, int(width), int(height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    hwnd = d3d9::RegisterTestWindow(window);
    params = WindowedTestParams(width, height, hwnd);
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device) != D3D_OK)
      device = nullptr;
    finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    return device != nullptr;
  }
  ~GlBenchDevice() {
    SafeRelease(device);
    SafeRelease(d3d);
    if (window) {
      d3d9::UnregisterTestWindow(hwnd);
      SDL_DestroyWindow(window);
    }
    unsetenv("ENGINE_RENDERER");
  }
};

// One frame driver over the demo level with `tiles` (the argument) floor
// tiles per room, on the null backend or (gl) the gl backend.
void FrameDemoLevel(benchmark::State& state, Frame kind, bool gl = false) {
  NullTestDevice null;
  GlBenchDevice glDevice;
  const UINT width = gl ? 1024 : 640, height = gl ? 768 : 480;
  if (gl ? !glDevice.Open(width, height) : null.OpenOnWindow(width, height) != D3D_OK) {
    state.SkipWithError(gl ? "no OpenGL 3.3 core device" : "no null device");
    return;
  }
  IDirect3DDevice9* device = gl ? glDevice.device : null.device;
  // The release and restore of the default-pool objects, as in the game.
  BindCoreServices();
  SetEngineDevice(device, gl ? glDevice.params : null.params);

  const int tiles = static_cast<int>(state.range(0));
  const std::vector<uint8_t> map =
      tiles == 5 ? compileddemo::MapBytes() : compileddemo::CompileScene(demoscene::DemoAse(tiles));
  scenewriter::SceneFile scene = demolevel::Scene();
  g_folder.WriteLevel(map, scene);
  const bool effects = kind == Frame::Deferred || kind == Frame::ForwardWithEffects;
  if (effects) CopyDemoShaders(g_folder.path, gl);
  char cwd[4096];
  const std::string old = getcwd(cwd, sizeof cwd) ? cwd : ".";
  if (chdir(g_folder.path.c_str()) != 0) {
    state.SkipWithError("cannot enter the level folder");
    return;
  }
  DaytimeFlag = 1;
  cv::deffered = kind == Frame::Fixed ? 0 : kind == Frame::Deferred ? 1 : 2;
  // On the gl backend the settings of the demo's configuration: HDR effects
  // on (the deferred frame's lit composite and glow chain).
  if (gl) HdrEffects = 1;
  LoadLevel("levels/demo.txt", 1);
  MenuState = 0;
  ScenePostprocessing = effects ? 1 : 0;
  if (effects) {
    ScreenWidth = float(width);
    ScreenHeight = float(height);
    CreateMainObjects();
    if (gl) {
      LoadEffectSets();  // all of the game's sets: the glow chain, the post-processing
    } else {
      LoadSceneEffects();
      LoadDeferredEffects();
    }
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
      if (gl && glDevice.finish) glDevice.finish();
      if (!gl) d3d9::ClearDeviceRecord(device);
    }
  }
  state.counters["polygons"] = static_cast<double>(LevelMaps[0].polygonCount);
  if (effects) {
    state.counters["lights"] = static_cast<double>(VisibleLights.omni + VisibleLights.spot);
    state.counters["hdr"] = HdrEffects && cv::hdr ? 1 : 0;
    for (EffectSet* set : {&SceneEffectSet, &DeferredEffectSet, &HdrEffectSet, &DecalEffectSet, &DofEffectSet,
                           &WaterEffectSet, &PostEffectSet, &MiscEffectSet})
      ClearEffectSet(*set);
    ReleaseShadowMaps();
    ReleaseMainObjects();
  }
  ScenePostprocessing = 0;
  HdrEffects = 0;
  for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
  MenuState = 1;
  RenderDevice.device = nullptr;
  if (!gl) null.Close();
  cv::deffered = 0;
  (void)chdir(old.c_str());
}

void BM_FixedFrameDemoLevel(benchmark::State& state) { FrameDemoLevel(state, Frame::Fixed); }
void BM_ShaderFrameDemoLevel(benchmark::State& state) { FrameDemoLevel(state, Frame::ShaderPlain); }
void BM_DeferredFrameDemoLevel(benchmark::State& state) { FrameDemoLevel(state, Frame::Deferred); }
void BM_ForwardShaderFrameWithEffects(benchmark::State& state) { FrameDemoLevel(state, Frame::ForwardWithEffects); }
void BM_DeferredFrameGl(benchmark::State& state) { FrameDemoLevel(state, Frame::Deferred, true); }
void BM_ForwardFrameGl(benchmark::State& state) { FrameDemoLevel(state, Frame::ForwardWithEffects, true); }
BENCHMARK(BM_DeferredFrameGl)->Arg(5)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ForwardFrameGl)->Arg(5)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShaderFrameDemoLevel)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeferredFrameDemoLevel)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ForwardShaderFrameWithEffects)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FixedFrameDemoLevel)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

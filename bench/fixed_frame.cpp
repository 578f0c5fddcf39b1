// CPU time of one frame of the demo level on the null backend, the
// fixed-function frame beside the shader path's: device check, the world pass
// (polygon collection into the per-material batches, the map draws),
// interface and the frame clock.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
#include "render/FixedFrame.h"
#include "render/ShaderFrame.h"
#include "render/InitAppRender.h"
#include "render/WorkerRender.h"
#include "world/LevelLoad.h"
#include "world/LevelMapFile.h"

namespace {

DemoLevelFolder g_folder;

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
BENCHMARK(BM_ShaderFrameDemoLevel)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FixedFrameDemoLevel)->Arg(5)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

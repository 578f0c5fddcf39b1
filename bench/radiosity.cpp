// Radiosity on an offscreen OpenGL device (llvmpipe without a GPU): one
// occlusion pass over the demo level at 1x, 2x and 4x its floor polygons
// (time per pass; counters: polygons and sample views per second; the goal
// is near-linear growth), and the sample view alone (views per second).
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../tests/support/AseWriter.h"
#include "../tests/support/TestPresentParams.h"
#include "../tools/DemoScene.h"
#include "core/ResourceManager.h"
#include "editor/MapCompiler.h"
#include "editor/Radiosity.h"
#include "editor/RadiositySampleView.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "world/LevelMapFile.h"

namespace {

// A hidden 64 x 64 window with a gl device, made once.
IDirect3DDevice9* Device() {
  static IDirect3DDevice9* device = [] {
    setenv("ENGINE_RENDERER", "gl", 1);
    if (!getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    SDL_Window* window =
        d3d ? SDL_CreateWindow("radiosity bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN) : nullptr;
    if (!window) return static_cast<IDirect3DDevice9*>(nullptr);
    HWND hwnd = d3d9::RegisterTestWindow(window);
    D3DPRESENT_PARAMETERS pp = WindowedTestParams(64, 64, hwnd);
    IDirect3DDevice9* d = nullptr;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d) != D3D_OK)
      return static_cast<IDirect3DDevice9*>(nullptr);
    return d;
  }();
  return device;
}

// The demo level with `tiles` x `tiles` floor tiles per room, compiled at the
// lowest light-map quality into a map file; its path.
std::string DemoMap(int tiles) {
  mapc::CompileSettings settings;
  settings.lightmapQuality = 3;
  mapc::AseScene scene;
  mapc::CompiledMap map;
  mapc::SummaryLog log;
  std::string error;
  std::vector<uint8_t> bytes, nak;
  if (!mapc::CompileSceneText(asewriter::Write(demoscene::DemoAse(tiles)), settings, scene, map, bytes, nak, log,
                              error))
    return std::string();
  const std::string path = "/tmp/radiosity_bench_" + std::to_string(getpid()) + "_" + std::to_string(tiles) + ".map";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

void BM_RadiosityPass(benchmark::State& state) {
  IDirect3DDevice9* d = Device();
  if (!d) {
    state.SkipWithError("no OpenGL 3.3 core here");
    return;
  }
  // 5 tiles a side is the demo; 7 and 10 give about 2x and 4x the polygons.
  const int tiles = int(state.range(0));
  const std::string path = DemoMap(tiles);
  if (path.empty()) {
    state.SkipWithError("the demo scene did not compile");
    return;
  }
  rad::RadiositySettings settings;
  settings.passes = 1;
  settings.quality = 3;
  uint64_t polygons = 0;
  for (auto _ : state) {
    rad::RunRadiosity(d, path, settings, nullptr, nullptr);
  }
  {
    MapSlotKind = 0;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), path);
    if (ReadMapFile(LevelMaps[0], *file, kMapLoadEditorTools)) polygons = LevelMaps[0].polygonCount;
    ResourceManager::Close(file);
    FreeLevelMapContents(LevelMaps[0]);
  }
  std::remove(path.c_str());
  state.counters["polygons"] = double(polygons);
  state.counters["polygons/s"] = benchmark::Counter(double(polygons), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RadiosityPass)->Arg(5)->Arg(7)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_SampleView(benchmark::State& state) {
  IDirect3DDevice9* d = Device();
  if (!d) {
    state.SkipWithError("no OpenGL 3.3 core here");
    return;
  }
  const std::string path = DemoMap(5);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  MapSlotKind = 0;
  ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), path);
  const bool read = ReadMapFile(LevelMaps[0], *file, kMapLoadEditorTools);
  ResourceManager::Close(file);
  if (!read) {
    state.SkipWithError("the demo map was not read");
    return;
  }
  rad::BakeView bake;
  bake.device = d;
  bake.map = &LevelMaps[0];
  rad::RadiositySampleView view;
  if (!view.Open(bake)) {
    state.SkipWithError("no sample view");
    return;
  }
  view.occlusionPass = state.range(0) != 0;
  for (auto _ : state) {
    float out[3];
    view.Render(D3DXVECTOR3(250, 50, 250), D3DXVECTOR3(-1, 0.2f, 0));
    benchmark::DoNotOptimize(view.Read(out));
  }
  state.counters["views/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  FreeLevelMapContents(LevelMaps[0]);
}
// 0: a colour-pass view, 1: an occlusion-pass view.
BENCHMARK(BM_SampleView)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

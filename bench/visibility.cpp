// The octree walk and the visibility tests. The walk runs on a generated
// level of 204,800 polygons (16 x 16 nodes) with 30 portals, from a camera
// inside the level, writing into the materials' index buffers of the null
// device; beside it the brute-force frame test of every polygon (one-sided
// test, the six planes, the portal frustums) writing the same buffers. The
// walk's benchmark reports the ratio of the two ("brute_over_walk").
// The box, sphere and point tests report tests per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "../tests/render_visibility/GeneratedLevel.h"
#include "../tests/support/NullTestDevice.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "base/files/ResourceManager.h"
#include "scene/visibility/MapCells.h"
#include "device/ViewFrustum.h"
#include "scene/visibility/FrameVisibility.h"
#include "scene/visibility/Visibility.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "world/LevelMapFile.h"
#include "world/MapRenderSetup.h"

namespace {

// Times the octree walk against a test of every polygon, and then the single box, sphere and point
// tests, all on one generated level. Level writes the map to memory, loads it through the engine's
// own reader into LevelMaps[0], and sets the camera and frame visibility in globals. The walk and
// the brute force both fill the material index buffers of that map, so each has to unlock them
// before the other runs. The probe tests need only the frame state, which is why they too ask for
// the shared level first.
struct Level {
  NullTestDevice null;
  LevelMap& map = LevelMaps[0];
  uint32_t polygons = 0;
  Level() {
    genlevel::Options o;
    o.grid = 16;
    o.polygonsPerNode = 800;
    o.portals = 30;
    const std::vector<uint8_t> bytes = mapwriter::WriteMap(genlevel::Generate(o));
    null.Open(NullTestDevice::Params(640, 480, false));
    MapLoadDevice = null.device;
    MapSlotKind = 0;
    cv::deffered = 0;
    ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/bench.map");
    ReadMapFile(map, *file, kMapLoadLevel);
    ResourceManager::Close(file);
    MapRenderSetup(map, MapLoadDevice);
    map.loaded = 1;
    ClearCellLists();
    polygons = map.polygonCount;
    cv::portals = 1;
    cv::fov = 90.0f;
    cv::aspect = 4.0f / 3.0f;
    cv::znear = 1.0f;
    cv::zfar = 20000.0f;
    ScreenWidth = 1024.0f;
    ScreenHeight = 768.0f;
    MainPassFlag = 1;
    // Inside the level in front of a row of portals, looking along +x.
    const D3DXVECTOR3 eye(500, 300, 500), target(16000, 300, 2500), up(0, 1, 0);
    D3DXMatrixLookAtLH(&FrameViewMatrix, &eye, &target, &up);
    // CameraState gets the same eye and target as the view matrix, so code that reads either one
    // sees the same camera.
    for (int i = 0; i < 3; ++i) {
      CameraState.eye[i] = eye[i];
      CameraState.target[i] = target[i];
    }
    // Comes last because the view matrix, camera and projection settings above have to be in place
    // for it.
    SetupFrameVisibility();
  }
};

// Built on the first call and then kept for the whole run. The benchmarks call this ahead of their
// timed loops, so building the level is not part of their time, whichever runs first.
Level& Shared() {
  static Level level;
  return level;
}

// One complete frame of the walk. Reset and unlock are timed with the collection, just as
// BruteForce includes its own locks and unlocks.
void Walk(LevelMap& map) {
  ResetVisibleMapPolygons(map);
  CollectVisibleMapPolygons(map);
  UnlockVisibleMapPolygons(map);
}

// Every polygon tested on its own, written into the same index buffers.
uint32_t BruteForce(LevelMap& map) {
  // One write position per material buffer, where null means not locked yet. A buffer that
  // receives no polygon is never locked, and the loop at the end unlocks only those with a
  // position.
  std::vector<uint8_t*> write(map.buffers.size(), nullptr);
  uint32_t handed = 0;
  for (const MapNode& node : map.nodes)
    for (size_t i = 0; i < node.polygons.size(); ++i) {
      if (!genlevel::PolygonPassesFrameTests(map, node, i, true)) continue;
      const MapPolygon& p = node.polygons[i];
      UsedMaterialBuffers& buf = map.buffers[p.material];
      // A reference, so each index written moves the position on for the next polygon of the same
      // material.
      uint8_t*& w = write[p.material];
      if (!w) {
        void* data = nullptr;
        buf.indexBuffer->Lock(0, 0, &data, 0);
        w = static_cast<uint8_t*>(data);
      }
      const uint32_t v = p.bufferOffset;
      // A quad is two triangles sharing the edge v + 1, v + 2, ordered so that both wind the same
      // way. An offset of 100 gives 100, 101, 102 and 102, 101, 103; a triangle uses the first
      // three.
      const uint32_t ix[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
      const int n = (p.flags & kPolyQuad) ? 6 : 3;
      for (int k = 0; k < n; ++k) {
        if (buf.index32) {
          std::memcpy(w, &ix[k], 4);
          w += 4;
        } else {
          const uint16_t s = uint16_t(ix[k]);
          std::memcpy(w, &s, 2);
          w += 2;
        }
      }
      // Counts polygons, so a quad adds one although it writes six indices.
      ++handed;
    }
  for (size_t u = 0; u < write.size(); ++u)
    if (write[u]) map.buffers[u].indexBuffer->Unlock();
  return handed;
}

void BM_CollectVisibleMapPolygons(benchmark::State& state) {
  Level& level = Shared();
  // The brute force's time for the ratio, measured once.
  const int rounds = 5;
  const auto start = std::chrono::steady_clock::now();
  uint32_t bruteHanded = 0;
  for (int r = 0; r < rounds; ++r) bruteHanded = BruteForce(level.map);
  const double bruteSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
  double walkSeconds = 0;
  int walks = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    Walk(level.map);
    walkSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++walks;
  }
  state.counters["polygons"] = level.polygons;
  state.counters["portal_frustums"] = PortalFrameCount;
  state.counters["walk_triangles"] = MapWalkStats.polygons;
  state.counters["brute_polygons"] = bruteHanded;
  state.counters["brute_ms"] = bruteSeconds * 1000.0;
  // Mean brute-force time over mean walk time: 10 ms against 400 walks in 200 ms (0.5 ms each)
  // gives 20.
  state.counters["brute_over_walk"] = walks ? bruteSeconds / (walkSeconds / walks) : 0.0;
  // Items are all polygons of the level, not just the visible ones, so the rate compares directly
  // with BM_BruteForceFrustum.
  state.SetItemsProcessed(int64_t(state.iterations()) * level.polygons);
}
BENCHMARK(BM_CollectVisibleMapPolygons)->Unit(benchmark::kMillisecond);

void BM_BruteForceFrustum(benchmark::State& state) {
  Level& level = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(BruteForce(level.map));
  state.SetItemsProcessed(int64_t(state.iterations()) * level.polygons);
}
BENCHMARK(BM_BruteForceFrustum)->Unit(benchmark::kMillisecond);

struct Probes {
  std::vector<D3DXVECTOR3> mins, maxs;
  Probes() {
    // The fixed seed makes every Probes object in a run hold the same boxes.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(0.0f, 16000.0f), size(10.0f, 400.0f);
    for (int i = 0; i < 4096; ++i) {
      // The factor 0.04 keeps the lower corner's height below 640, while x and z spread over
      // 16000.
      const D3DXVECTOR3 mn(pos(rng), pos(rng) * 0.04f, pos(rng));
      mins.push_back(mn);
      maxs.push_back(mn + D3DXVECTOR3(size(rng), size(rng), size(rng)));
    }
  }
};

// Runs one test over all 4096 boxes per iteration. Each lambda is its own type and so gets its own
// static Probes, with equal contents. Summing the results and handing the sum to DoNotOptimize
// keeps the calls from being dropped.
template <class Test>
void RunProbes(benchmark::State& state, Test test) {
  Shared();
  static Probes probes;
  int sum = 0;
  for (auto _ : state)
    for (size_t i = 0; i < probes.mins.size(); ++i) sum += test(probes.mins[i], probes.maxs[i]);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(probes.mins.size()));
}

void BM_IsBoxVisible(benchmark::State& state) {
  // The upper corner goes first here, the reverse of the IsBoxOutsideView call below.
  RunProbes(state, [](const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) { return FrameViewFrustum.IsBoxVisible(mx, mn); });
}
BENCHMARK(BM_IsBoxVisible);

void BM_IsBoxOutsideView(benchmark::State& state) {
  RunProbes(state, [](const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) { return IsBoxOutsideView(mn, mx); });
}
BENCHMARK(BM_IsBoxOutsideView);

void BM_SphereInView(benchmark::State& state) {
  RunProbes(state, [](const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
    // The radius is half the box's x size alone: x from 100 to 300 gives 100, whatever the other
    // two sizes are.
    return SphereInView((mn + mx) * 0.5f, 0.5f * (mx.x - mn.x));
  });
}
BENCHMARK(BM_SphereInView);

void BM_ContainsSphere(benchmark::State& state) {
  RunProbes(state, [](const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
    return int(FrameViewFrustum.ContainsSphere((mn + mx) * 0.5f, 0.5f * (mx.x - mn.x)));
  });
}
BENCHMARK(BM_ContainsSphere);

void BM_PointListInView(benchmark::State& state) {
  RunProbes(state, [](const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
    const float points[2][3] = {{mn.x, mn.y, mn.z}, {mx.x, mx.y, mx.z}};
    // Two opposite corners of the box, 12 bytes (three floats) apart.
    return PointListInView(&points[0][0], 2, 12);
  });
}
BENCHMARK(BM_PointListInView);

}  // namespace

// Raycasts per second against the demo level's physics terrain, beside the
// level map's own collision queries (swept box, placement on the terrain) on
// the same level and the same segments: both kinds print in one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "../tests/support/CompiledDemo.h"
#include "../tools/DemoLevel.h"
#include "LevelPoints.h"
#include "entity/control/GameMgr.h"
#include "physics/Physics.h"
#include "physics/Raycasts.h"
#include "base/files/ResourceManager.h"
#include "world/CollisionQueries.h"
#include "world/LevelMapFile.h"

namespace {

// The demo map in the main slot and a physics world with its terrain.
void UseDemoLevel() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  FreeLevelMapContents(LevelMaps[0]);
  const std::vector<uint8_t>& bytes = compileddemo::MapBytes();
  MapSlotKind = 0;
  ResourceFile* file = ResourceFile::CreateFromMemory(bytes.data(), uint32_t(bytes.size()), "maps/demo.map");
  ReadMapFile(LevelMaps[0], *file, kMapLoadLevel);
  ResourceManager::Close(file);
  LevelMaps[0].loaded = 1;
  game()->physics = new Physics();
  game()->physics->buildLevelPhysics("test");
}

// Physics raycasts.

void BM_PhysicsSegmentBlocked(benchmark::State& state) {
  UseDemoLevel();
  LevelPoints p;
  D3DXVECTOR3 a, b;
  for (auto _ : state) {
    p.Segment(a, b);
    benchmark::DoNotOptimize(SegmentBlocked(a, b, kRayAllShapes, ~0u));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicsSegmentBlocked);

void BM_PhysicsRaycastClosestHitDown(benchmark::State& state) {
  UseDemoLevel();
  LevelPoints p;
  PhysicsRayHit hit;
  for (auto _ : state)
    benchmark::DoNotOptimize(RaycastClosestHit(p.Inside(), D3DXVECTOR3(0, -1, 0), 1000, hit, ~0u, kRayAllShapes));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicsRaycastClosestHitDown);

// The level map's own queries on the same level.

void BM_LevelSweptBoxHitsLevel(benchmark::State& state) {
  UseDemoLevel();
  LevelPoints p;
  D3DXVECTOR3 a, b;
  for (auto _ : state) {
    p.Segment(a, b);
    benchmark::DoNotOptimize(SweptBoxHitsLevel(a, b, 0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LevelSweptBoxHitsLevel);

void BM_LevelPlaceOnTerrain(benchmark::State& state) {
  UseDemoLevel();
  LevelPoints p;
  float out[3];
  for (auto _ : state) benchmark::DoNotOptimize(PlaceOnTerrain(p.Inside(), out));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LevelPlaceOnTerrain);

}  // namespace

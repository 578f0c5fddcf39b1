// Closest-hit raycasts of shot segments: 4096 segments through the demo
// level with 200 demo crates (level-object bodies, settled on the floor),
// cast the way the projectiles cast theirs (RaycastClosest with the
// projectiles' collision groups and every shape type), and the same
// segments cast with Bullet's own rayTest and closest-hit callback on the
// very world the physics layer runs on. Both sides in turn, Bullet first;
// the ratio of their times over all runs and the median of the paired runs'
// ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "LevelPoints.h"
#include "PhysicsBenchScene.h"
#include "persons/models/ModelTable.h"
#include "physics/Raycasts.h"
#include "platform/physx/physx_testing.h"
#include "world/NakModel.h"

namespace {

using namespace physbench;

constexpr int kDemoRoomTiles = 5;
constexpr int kCrates = 200;
constexpr int kSegments = 4096;
constexpr int kSettleSteps = 120;
// The projectiles' collision groups (0, 1, 2, 4, 7, 9, 13, 15, 16, 23 and 26).
constexpr uint32_t kProjectileGroups = 0x481A297;

// The demo crate as level objects: ten columns a metre apart across both
// rooms, five rows, four layers.
bool SetUpCrates() {
  ClearNakModelTable();
  const int model = GetOrLoadModel(demomodels::kCrateModel, 1);
  if (model < 0) return false;
  NakModels.rows.assign(kCrates, NakModel());
  NakModels.count = kCrates;
  for (int i = 0; i < kCrates; ++i) {
    NakModel& o = NakModels.rows[size_t(i)];
    o.active = o.visible = o.modelReady = 1;
    o.dynamic = 1;
    o.model = model;
    for (float& s : o.scale) s = 1.0f;
    const int layer = i / 50, column = (i / 5) % 10, row = i % 5;
    o.position[0] = column < 5 ? -450.0f + 100.0f * column : 50.0f + 100.0f * (column - 5);
    o.position[1] = 10.0f + 100.0f * layer;
    o.position[2] = 50.0f + 100.0f * row;
    o.placeYaw = 0.05f * float(i % 7);
    o.hitPoints = 100.0f;
  }
  return true;
}

struct Segment {
  D3DXVECTOR3 start, direction;
  float length;
};

// The game world with the crates settled, and the segments.
struct RayScene {
  RayScene() {
    ok = DemoReady(kDemoRoomTiles) && SetUpCrates();
    if (!ok) return;
    game = std::make_unique<GameWorld>();
    ok = game->ready();
    if (!ok) return;
    game->world->CreateLevelObjectBodies();
    for (int s = 0; s < kSettleSteps; ++s) {
      game->world->startSimulation(kStep);
      game->world->fetchResults();
    }
    bullet = physx_testing::BulletWorldOf(*game->world->scene());
    ok = bullet != nullptr;
    LevelPoints points;
    for (int i = 0; i < kSegments; ++i) {
      D3DXVECTOR3 a, b;
      points.Segment(a, b);
      const D3DXVECTOR3 d = b - a;
      const float length = D3DXVec3Length(&d);
      if (!(length > 1.0f)) continue;
      segments.push_back({a, d / length, length});
    }
  }
  ~RayScene() {
    game.reset();
    ClearNakModelTable();
  }

  bool ok = false;
  std::unique_ptr<GameWorld> game;
  btCollisionWorld* bullet = nullptr;
  std::vector<Segment> segments;
};

// One pass over the segments through the game's raycast.
RunFigures GameSide(const RayScene& scene) {
  RunFigures f;
  StepClock clock;
  NxRaycastHit hit;
  double hits = 0, distance = 0;
  clock.Start();
  for (const Segment& s : scene.segments)
    if (RaycastClosest(s.start, s.direction, s.length, hit, kProjectileGroups, kRayAllShapes)) {
      hits += 1;
      distance += hit.distance;
    }
  clock.Stop();
  f.seconds = clock.seconds;
  f.figures["hits"] = hits;
  f.figures["mean_hit_m"] = hits > 0 ? distance / hits : 0;
  return f;
}

// The same pass through Bullet's rayTest on the same world (metres).
RunFigures BulletSide(const RayScene& scene) {
  RunFigures f;
  StepClock clock;
  double hits = 0, distance = 0;
  clock.Start();
  for (const Segment& s : scene.segments) {
    const btVector3 from(s.start.x * 0.01f, s.start.y * 0.01f, s.start.z * 0.01f);
    const D3DXVECTOR3 end = s.start + s.direction * s.length;
    const btVector3 to(end.x * 0.01f, end.y * 0.01f, end.z * 0.01f);
    btCollisionWorld::ClosestRayResultCallback closest(from, to);
    scene.bullet->rayTest(from, to, closest);
    if (closest.hasHit()) {
      hits += 1;
      distance += closest.m_closestHitFraction * s.length * 0.01f;
    }
  }
  clock.Stop();
  f.seconds = clock.seconds;
  f.figures["hits"] = hits;
  f.figures["mean_hit_m"] = hits > 0 ? distance / hits : 0;
  return f;
}

void BM_SegmentRaycastsGameOverBullet(benchmark::State& state) {
  RayScene scene;
  if (!scene.ok) {
    state.SkipWithError("no demo content or no Bullet world");
    return;
  }
  RunFigures g, b;
  std::vector<double> pairs;
  for (auto _ : state) {
    const RunFigures rb = BulletSide(scene);
    const RunFigures rg = GameSide(scene);
    if (rb.seconds > 0) pairs.push_back(rg.seconds / rb.seconds);
    Accumulate(b, rb);
    Accumulate(g, rg);
  }
  std::sort(pairs.begin(), pairs.end());
  const double median = pairs.empty() ? 0.0 : (pairs[(pairs.size() - 1) / 2] + pairs[pairs.size() / 2]) * 0.5;
  const double rays = double(state.iterations()) * double(scene.segments.size());
  state.counters["game_us_per_ray"] = g.seconds / rays * 1e6;
  state.counters["bullet_us_per_ray"] = b.seconds / rays * 1e6;
  const double runs = double(state.iterations());
  for (const auto& x : g.figures) state.counters["game_" + x.first] = x.second / runs;
  for (const auto& x : b.figures) state.counters["bullet_" + x.first] = x.second / runs;
  state.counters["ratio"] = g.seconds / b.seconds;
  state.counters["ratio_median"] = median;
  std::printf(
      "%zu segments, %d crates: game raycast %.3f us a ray, Bullet rayTest %.3f us a ray, ratio %.3f; median of "
      "the paired runs' ratios %.3f (goal <= 1.2)\n",
      scene.segments.size(), kCrates, g.seconds / rays * 1e6, b.seconds / rays * 1e6, g.seconds / b.seconds, median);
}
BENCHMARK(BM_SegmentRaycastsGameOverBullet)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

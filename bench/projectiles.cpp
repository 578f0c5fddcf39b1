// The projectile pool against the demo level: 1024 shots in flight among 16
// persons' hit boxes, moved and tested once per step (goal: under 1 ms a
// step); and the projectiles' segment test beside the physics scene's own
// ray cast on the same segments (goal: at most 1.2 times its cost).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "DemoLevelPhysics.h"
#include "LevelPoints.h"
#include "LUA/Control/GameMgr.h"
#include "PhysX/Physics.h"
#include "PhysX/Ragdoll.h"
#include "game/ProjectileHits.h"
#include "game/Projectiles.h"
#include "world/LevelMapFile.h"

namespace {

std::vector<RagdollBodyLink> g_links(16);

// The demo map, its physics terrain and 16 standing persons' hit boxes.
void UseDemoLevel() {
  if (!UseDemoLevelPhysics()) return;
  NxScene* scene = game()->physics->scene();
  LevelPoints p;
  for (int i = 0; i < 16; ++i) {
    const D3DXVECTOR3 at = p.Inside();
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(0.25f, 0.9f, 0.15f);
    box.group = 13;
    NxActorDesc desc;
    desc.shapes.pushBack(&box);
    desc.globalPose.t = NxVec3(at.x * 0.01f, 0.9f, at.z * 0.01f);
    desc.group = kActorGroupRagdoll;
    NxActor* actor = scene->createActor(desc);
    g_links[size_t(i)].person = 200 + i;  // persons without entities: struck like surfaces
    g_links[size_t(i)].material = 25;
    if (actor) actor->userData = &g_links[size_t(i)];
  }
}

void Launch(LevelPoints& p) {
  const D3DXVECTOR3 from = p.Inside();
  const float start[3] = {from.x, from.y, from.z};
  const float dir[3] = {p.Next(-1, 1), p.Next(-0.2f, 0.1f), p.Next(-1, 1)};
  LaunchProjectile(start, dir, 300.0f, 10.0f, -1, 0, nullptr, -1, 0.0f, 1.0f, 1, 2.0f, 150.0f, 0xFFC08000u, 0);
}

void BM_ProjectilesStep1024(benchmark::State& state) {
  UseDemoLevel();
  ClearProjectilePool();
  LevelPoints p;
  for (int i = 0; i < kProjectileSlots; ++i) Launch(p);
  for (auto _ : state) {
    StepProjectiles(1.0f / 60.0f);
    // Shots that ended fly again from new places.
    state.PauseTiming();
    for (int i = 0; i < kProjectileSlots; ++i)
      if (!Projectiles.slots[i].active) Launch(p);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kProjectileSlots);
  ClearProjectilePool();
}
BENCHMARK(BM_ProjectilesStep1024)->Unit(benchmark::kMicrosecond);

// The same segments for both: a step of 5 to 100 units.
struct Segments {
  std::vector<D3DXVECTOR3> a, b;
  Segments() {
    LevelPoints p;
    for (int i = 0; i < 4096; ++i) {
      const D3DXVECTOR3 from = p.Inside();
      a.push_back(from);
      b.push_back(from + D3DXVECTOR3(p.Next(-100, 100), p.Next(-30, 10), p.Next(-100, 100)));
    }
  }
};

void BM_ProjectileSegmentTest(benchmark::State& state) {
  UseDemoLevel();
  static const Segments s;
  size_t i = 0;
  for (auto _ : state) {
    const D3DXVECTOR3& a = s.a[i], &b = s.b[i];
    i = (i + 1) % s.a.size();
    ProjectileHit hit;
    const float start[3] = {a.x, a.y, a.z}, end[3] = {b.x, b.y, b.z};
    benchmark::DoNotOptimize(ProbeProjectileSegment(start, end, hit));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProjectileSegmentTest);

void BM_PhysicsSceneRayCast(benchmark::State& state) {
  UseDemoLevel();
  static const Segments s;
  NxScene* scene = game()->physics->scene();
  size_t i = 0;
  for (auto _ : state) {
    const D3DXVECTOR3& a = s.a[i], &b = s.b[i];
    i = (i + 1) % s.a.size();
    D3DXVECTOR3 d = b - a;
    const float length = D3DXVec3Length(&d);
    d /= length;
    NxRaycastHit hit;
    benchmark::DoNotOptimize(scene->raycastClosestShape(NxRay(NxVec3(a.x * 0.01f, a.y * 0.01f, a.z * 0.01f),
                                                              NxVec3(d.x, d.y, d.z)),
                                                        NX_ALL_SHAPES, hit, kProjectileRayGroups, length * 0.01f));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicsSceneRayCast);

}  // namespace

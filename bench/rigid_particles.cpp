// 512 rigid debris bodies lying and tumbling on a floor: the time of one game
// step of the rigid emitters (forces, spawn and lifetime upkeep) with the
// physics step that moves them, against the 2 ms goal.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "Boxes/PhysicParticles.h"
#include "LUA/Control/GameMgr.h"
#include "PhysX/Physics.h"
#include "PhysX/PhysicsSwitch.h"
#include "persons/ModelTable.h"
#include "persons/PersonTable.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kBodies = 512;

void RigidParticlesStep(benchmark::State& state) {
  PhysicsEnabledFlag = 1;
  ReleasePersonTable();
  game()->Init();
  Physics* world = game()->physics;
  RigidEmittersFactory* factory = GetRigidEmittersFactory();
  if (!world || !factory) {
    state.SkipWithError("no physics world");
    return;
  }
  // The default plane is the ground at y = 0, and an actor description without a body makes a
  // static actor. The description keeps a pointer to the plane, which must live until createActor.
  NxPlaneShapeDesc plane;
  NxActorDesc floor;
  floor.shapes.pushBack(&plane);
  world->scene()->createActor(floor);
  ModelRecord r;
  std::snprintf(r.Name, sizeof r.Name, "models/bench/chip.msh");
  r.Colliders[0].Enabled = 1;
  for (float& v : r.Colliders[0].HalfSize) v = 4.0f;
  r.ColliderCount = 1;
  r.ModelKind = 2;
  r.Mass = 1.0f;
  // Registered under the same path that LoadModel and the mesh line of the settings use.
  RegisterSceneModel(r.Name, r);
  LoadModel(r.Name, 0, 0, 0);
  factory->LoadSettingsText("bench.txt",
                            "[chips]\ntotal_num = 64\nlife_time = 1e9\ngravity = 0 -9.8 0\nvelocity_len = 300\n"
                            "rnd_velocity = 200 100 200\nrnd_avelocity = 500 500 500\n"
                            "mesh = 0; models/bench/chip.msh\n");
  // Eight emitters of 64 bodies reach 512, so total_num in the settings and the 64 here must
  // agree. They stand four to a row: number 5 is at x = 300, z = 300.
  for (int i = 0; i < kBodies / 64; ++i) {
    const float at[3] = {float(i % 4) * 300.0f, 50.0f, float(i / 4) * 300.0f}, up[3] = {0, 1, 0};
    factory->CreateEmitter("chips", at, up);
  }
  // Forces go in before the simulation starts, and the factory's upkeep runs after the results are
  // fetched.
  auto step = [&] {
    factory->ApplyForces(kStep);
    world->startSimulation(kStep);
    world->fetchResults();
    factory->Step(kStep);
  };
  while (factory->PendingCount() > 0) step();
  // The untimed loop above has emptied the pending count, so the initial spawning is not measured.
  for (auto _ : state) step();
  state.counters["bodies"] = double(factory->ParticleCount());
  game()->Release();
  ClearSceneModels();
  PhysicsEnabledFlag = 0;
}
BENCHMARK(RigidParticlesStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

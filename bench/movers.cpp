// Character movers and perception over the demo level's terrain: 64
// entities, each with a capsule controller, walk a step (a root-motion
// displacement, gravity, the controller's sweeps, pushes between them) and
// copy the result back, with the physics step; and the perception of 64
// entities (each looking for its target, and one entity looking at all).
// "frame_share" is the CPU time of one iteration over a 60 Hz frame; the
// goal for the movers with the physics step is below 0.10. "rays" counts
// sight lines per iteration.
#include <cstring>
#include <memory>

#include "PhysicsBenchScene.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/MoverAb.h"
#include "entity/abilities/PerceptionAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/control/EntityList.h"
#include "persons/PersonTable.h"

namespace {

constexpr int kEntities = 64;

// 64 entities on an 8 x 8 grid over the demo's two rooms.
struct Crowd {
  physbench::DemoContentFolder folder;
  physbench::GameWorld world;
  std::unique_ptr<EntityList> list;
  int steps = 0;

  Crowd() {
    physbench::LoadMainMap(compileddemo::MapBytes());
    if (!world.ready()) return;
    world.world->buildLevelPhysics("test");
    ReleasePersonTable();
    PersonRecord* persons[kPersonTableSize] = {};
    for (int i = 0; i < kEntities; ++i) {
      persons[i] = AllocatePersonSlot(i);
      std::strncpy(reinterpret_cast<char*>(persons[i]), "models/none.msh", 127);
      persons[i]->group = kEntityPersonGroup;
      persons[i]->sceneByte128 = 1;
      // Four columns in each room, 100 units apart; rows 62 apart.
      const int column = i % 8;
      persons[i]->position[0] = column < 4 ? -430.0f + 100.0f * float(column) : 70.0f + 100.0f * float(column - 4);
      persons[i]->position[1] = 0.0f;
      persons[i]->position[2] = 30.0f + 62.0f * float(i / 8);
    }
    PersonCount = kEntities;
    list = std::make_unique<EntityList>(kEntities);
    list->Attach(persons);
    GetStepTime()->step = physbench::kStep;
    for (int i = 0; i < kEntities; ++i) {
      CEntity* e = list->GetByID(i);
      e->hostilityGroup = i;
      e->SetYaw(0.0f);
      if (auto* rpg = e->Ability<CRpgAb>(kRpgSlot)) rpg->SetLightLevel(1.0f);
      if (auto* p = e->Ability<CPerceptionAb>(kPerceptionSlot)) p->SetTarget(list->GetByID((i + 8) % kEntities));
    }
    // Settle on the floor.
    for (int s = 0; s < 30; ++s) Step(false);
  }
  ~Crowd() {
    if (list) list->Clear();
    list.reset();
    ReleasePersonTable();
  }
  bool ready() const { return list && world.ready(); }

  // One game step of the movers: a walk's root motion for each, then the
  // movers, the post-updates and the physics step.
  void Step(bool walk) {
    // Back and forth along x, a second each way, so that the crowd stays on
    // the floor.
    const float way = (steps++ / 60) % 2 ? -1.0f : 1.0f;
    for (int i = 0; i < kEntities; ++i) {
      CEntity* e = list->GetByID(i);
      if (walk)
        if (auto* a = e->Ability<CAnimationAb>(kAnimationSlot))
          *const_cast<D3DXVECTOR3*>(&a->PendingRootDisplacement()) = D3DXVECTOR3(1.0f * way, 0.0f, 0.0f);
    }
    list->UpdateAbilities(1u << kMoverSlot);
    world.world->updateControllers();
    list->UpdateAbilities(1u << kMoverPostUpdateSlot);
    world.world->startSimulation(physbench::kStep);
    world.world->fetchResults();
  }
};

Crowd& Shared() {
  static Crowd crowd;
  return crowd;
}

void Report(benchmark::State& state) {
  state.counters["frame_share"] =
      benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  int controllers = 0;
  for (int i = 0; i < kEntities; ++i) {
    CMoverAb* m = GetMover(Shared().list->GetByID(i));
    controllers += m && m->controller ? 1 : 0;
  }
  state.counters["controllers"] = controllers;
}

void BM_MoversStepWithPhysics(benchmark::State& state) {
  Crowd& c = Shared();
  if (!c.ready()) {
    state.SkipWithError("no physics world");
    return;
  }
  const D3DXVECTOR3 before = c.list->GetByID(0)->GetPosition();
  for (auto _ : state) c.Step(true);
  const D3DXVECTOR3 moved = c.list->GetByID(0)->GetPosition() - before;
  state.counters["end_height_cm"] = c.list->GetByID(0)->GetPosition().y;
  (void)moved;
  Report(state);
}
BENCHMARK(BM_MoversStepWithPhysics)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_MoversAlone(benchmark::State& state) {
  Crowd& c = Shared();
  if (!c.ready()) {
    state.SkipWithError("no physics world");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kEntities; ++i)
      if (auto* a = c.list->GetByID(i)->Ability<CAnimationAb>(kAnimationSlot))
        *const_cast<D3DXVECTOR3*>(&a->PendingRootDisplacement()) =
            D3DXVECTOR3((c.steps++ / 3840) % 2 ? -1.0f : 1.0f, 0.0f, 0.0f);
    c.list->UpdateAbilities(1u << kMoverSlot);
  }
  Report(state);
}
BENCHMARK(BM_MoversAlone)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_PerceptionOfTargets(benchmark::State& state) {
  Crowd& c = Shared();
  if (!c.ready()) {
    state.SkipWithError("no physics world");
    return;
  }
  CPerceptionAb::TakeSightLineCount();
  for (auto _ : state) c.list->UpdateAbilities(1u << kPerceptionSlot);
  state.counters["rays"] = double(CPerceptionAb::TakeSightLineCount()) / double(state.iterations());
  Report(state);
}
BENCHMARK(BM_PerceptionOfTargets)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_PerceptionOfAll(benchmark::State& state) {
  Crowd& c = Shared();
  if (!c.ready()) {
    state.SkipWithError("no physics world");
    return;
  }
  CPerceptionAb::TakeSightLineCount();
  for (auto _ : state)
    for (int i = 0; i < kEntities; ++i)
      if (auto* p = c.list->GetByID(i)->Ability<CPerceptionAb>(kPerceptionSlot)) p->UpdatePerceived(false);
  state.counters["rays"] = double(CPerceptionAb::TakeSightLineCount()) / double(state.iterations());
  Report(state);
}
BENCHMARK(BM_PerceptionOfAll)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

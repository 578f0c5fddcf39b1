// One game step of the demo level with 64 entities (the demo's two persons
// and 62 more guards) on the null device: the worker's whole game update
// (command 0: culling, music and emitters, one fixed step with its entity
// passes and physics, the frame's question and inventory passes, persons,
// level objects, world lights), and the entity passes of the step alone
// (the three game object calls and the post-step hooks), and the ability
// passes alone without the physics step; and the whole update with the 64
// crowding two routes, one in each room, walking into each other. The counter
// "frame_share" is the CPU time of one iteration over a 60 Hz frame
// (1/60 s): the goal is below 0.10 for the whole step.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "../tests/support/NullTestDevice.h"
#include "../tools/DemoAnims.h"
#include "../tools/DemoLevel.h"
#include "../tests/support/CompiledDemo.h"
#include "../tests/support/GameStepReady.h"
#include "../tools/DemoModels.h"
#include "../tools/DemoTools.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/behaviours/MoveBehavior.h"
#include "entity/brains/EventQueue.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "physics/Physics.h"
#include "core/PhysicsSwitch.h"
#include "physics/items/ToolFiles.h"
#include "physics/items/ToolTable.h"
#include "core/ConsoleVars.h"
#include "app/GameWorker.h"
#include "game/Menu.h"
#include "persons/PersonTable.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "device/video/Video.h"
#include "app/LevelLoad.h"
#include "world/LevelTrigger.h"

namespace {

constexpr int kEntities = 64;

DemoGame& Game() {
  static DemoGame game(kEntities);
  return game;
}

// The step clock as the worker sets it before each fixed step.
void AdvanceStepClock(float step) {
  StepTime* time = GetStepTime();
  time->previous = time->now;
  time->now += step;
  time->step = step;
}

void Report(benchmark::State& state) {
  state.counters["frame_share"] =
      benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["entities"] = double(game()->m_pEM ? game()->m_pEM->GetActiveCount() : 0);
}

// The worker's whole game update with one fixed step a frame.
void BM_GameStepWholeUpdate(benchmark::State& state) {
  if (!Game().ready) {
    state.SkipWithError("the demo level with its entities could not be set up");
    return;
  }
  for (auto _ : state) {
    FrameTime = 1.0f / 60.0f;
    StepAccumulator = 0.0f;
    RunWorkerCommand(kWorkerGameUpdate);
  }
  Report(state);
}
BENCHMARK(BM_GameStepWholeUpdate)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The entity side of the step: the game object's three calls and the
// post-step hooks with their ping events.
void BM_GameStepEntityPasses(benchmark::State& state) {
  if (!Game().ready) {
    state.SkipWithError("the demo level with its entities could not be set up");
    return;
  }
  GameMgr* mgr = game();
  EntityList* list = mgr->m_pEM;
  const float step = 1.0f / 60.0f;
  for (auto _ : state) {
    AdvanceStepClock(step);
    mgr->Update(step);
    mgr->UpdateLogic(step);
    mgr->StepPhysics(step);
    if (mgr->physics) mgr->physics->update(step);
    for (unsigned i = 0; i < list->GetActiveCount(); ++i)
      if (CEntity* e = list->GetActive(i)) {
        e->PostStepAbilities();
        CPingEvent ping;
        e->SendEvent(ping);
      }
  }
  Report(state);
}
BENCHMARK(BM_GameStepEntityPasses)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The entities' own share: the ability passes of one step and one frame
// and the post-step hooks, without the physics step.
void BM_GameStepAbilitiesOnly(benchmark::State& state) {
  if (!Game().ready) {
    state.SkipWithError("the demo level with its entities could not be set up");
    return;
  }
  EntityList* list = game()->m_pEM;
  const float step = 1.0f / 60.0f;
  for (auto _ : state) {
    AdvanceStepClock(step);
    for (uint32_t mask : {kAnimationMask, kMoverMask, kMoverPostUpdateMask, kLogicMask}) list->UpdateAbilities(mask);
    for (unsigned i = 0; i < list->GetActiveCount(); ++i)
      if (CEntity* e = list->GetActive(i)) e->PostStepAbilities();
    list->UpdateAbilities(kInventoryMask);
  }
  Report(state);
}
BENCHMARK(BM_GameStepAbilitiesOnly)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The whole update with the 64 walking into each other: in each room the
// persons walk one route between its two ends, half of them starting
// towards each end, and turn back on arrival (or when the move gives up in
// the crowd), so that they keep meeting head on and pushing each other.
void BM_GameStepCrowdedRoute(benchmark::State& state) {
  if (!Game().ready) {
    state.SkipWithError("the demo level with its entities could not be set up");
    return;
  }
  EntityList* list = game()->m_pEM;
  struct Walker {
    CEntity* entity;
    D3DXVECTOR3 ends[2];
    int next;
  };
  std::vector<Walker> walkers;
  for (unsigned i = 0; i < list->GetActiveCount(); ++i) {
    CEntity* e = list->GetActive(i);
    if (!e || !e->Ability<CBehaviorAb>(kBehaviorSlot)) continue;
    const D3DXVECTOR3& p = e->GetPosition();
    // The first room lies at x < 0 (the wall's door stays shut), the
    // second room's route keeps clear of its pool.
    const float x = p.x < 0.0f ? -250.0f : 250.0f;
    const float near = p.x < 0.0f ? 80.0f : 230.0f;
    walkers.push_back({e, {D3DXVECTOR3(x, p.y, near), D3DXVECTOR3(x, p.y, 430.0f)}, int(i % 2)});
  }
  const auto send = [](Walker& w) {
    w.entity->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehavior(new CMoveBehavior(w.ends[w.next], ""));
    w.next ^= 1;
  };
  for (Walker& w : walkers) send(w);
  for (auto _ : state) {
    FrameTime = 1.0f / 60.0f;
    StepAccumulator = 0.0f;
    RunWorkerCommand(kWorkerGameUpdate);
    for (Walker& w : walkers)
      if (!w.entity->Ability<CBehaviorAb>(kBehaviorSlot)->GetCurrent()) send(w);
  }
  Report(state);
  state.counters["walkers"] = double(walkers.size());
}
BENCHMARK(BM_GameStepCrowdedRoute)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

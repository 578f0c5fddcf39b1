// The AI step of a battle in the demo level: 16 guards (and the demo's
// guard and soldier) fight the hero on the null device. Timed: the logic
// pass of the entities (brains and behaviours: the battles' tactics, their
// web searches, sector choices and sightings) and the event dispatch of one
// fixed step; the animation and mover passes that move the fighters run
// between the timed parts. The counter "frame_share" is the CPU time of one
// iteration over a 60 Hz frame: the goal is below 0.10.
#include <benchmark/benchmark.h>

#include "DemoGuardsGame.h"
#include "Entity/Ability/BehaviorAb.h"
#include "Entity/Behavior/BattleBehavior.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Entity.h"
#include "LUA/Control/EntityList.h"
#include "LUA/Control/GameMgr.h"

namespace {

// The demo level's four persons and 16 more guards.
constexpr int kFighters = 16;
constexpr int kEntities = 4 + kFighters;

// The guards in two rows in the second room.
void PlaceInSecondRoom(int i, float at[3]) {
  at[0] = 60.0f + float(i % 8) * 55.0f;
  at[2] = 120.0f + float(i / 8) * 120.0f;
}

// The demo level with its guards, every person of the hero's foes fighting
// the hero.
struct BattleGame {
  DemoGuardsGame demo{kEntities, PlaceInSecondRoom};
  bool ready = false;
  BattleGame() {
    EntityList* list = game()->m_pEM;
    CEntity* hero = list ? list->GetPlayer() : nullptr;
    if (!demo.ready || !hero) return;
    int fighting = 0;
    for (unsigned i = 0; i < list->GetActiveCount(); ++i) {
      CEntity* e = list->GetActive(i);
      if (!e || e == hero || e->hostilityGroup == hero->hostilityGroup) continue;
      e->Ability<CBehaviorAb>(kBehaviorSlot)->SetBehaviorInstant(new CBattleBehavior(hero));
      ++fighting;
    }
    ready = fighting >= kFighters;
  }
};

BattleGame& Game() {
  static BattleGame game;
  return game;
}

void BM_BattleAiStep(benchmark::State& state) {
  if (!Game().ready) {
    state.SkipWithError("the demo level with its fighters could not be set up");
    return;
  }
  EntityList* list = game()->m_pEM;
  const float step = 1.0f / 60.0f;
  for (auto _ : state) {
    state.PauseTiming();
    AdvanceStepClock(step);
    for (uint32_t mask : {kAnimationMask, kMoverMask, kMoverPostUpdateMask}) list->UpdateAbilities(mask);
    state.ResumeTiming();
    list->UpdateAbilities(kLogicMask);
    GetEventQueue()->Dispatch(list);
  }
  ReportFrameShare(state);
}
BENCHMARK(BM_BattleAiStep)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

// The demo level on the null device with extra guards, all of them game
// entities, for the game-step benchmarks: the game folder is written from
// the demo writers into a temporary folder (removed at the end), the level
// loaded with its start trigger quiet and the game step readied on one
// thread.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "../tests/support/CompiledDemo.h"
#include "../tests/support/GameStepReady.h"
#include "../tests/support/NullTestDevice.h"
#include "../tools/DemoAnims.h"
#include "../tools/DemoLevel.h"
#include "../tools/DemoModels.h"
#include "../tools/DemoTools.h"
#include "LUA/Control/EntityList.h"
#include "LUA/Control/GameMgr.h"
#include "PhysX/PhysicsSwitch.h"
#include "PhysX/ToolFiles.h"
#include "PhysX/ToolTable.h"
#include "core/ConsoleVars.h"
#include "core/StepTime.h"
#include "persons/PersonTable.h"
#include "render/RenderDevice.h"
#include "world/LevelLoad.h"
#include "world/LevelTrigger.h"

struct DemoGuardsGame {
  std::string folder;
  NullTestDevice null;
  bool ready = false;

  // Guards are added until `entities` persons stand; `place` gives the i-th
  // person's place (engine units).
  DemoGuardsGame(int entities, void (*place)(int i, float at[3])) {
    char pattern[] = "/tmp/engine_bench_step_XXXXXX";
    const char* made = mkdtemp(pattern);
    folder = made ? made : "/tmp";
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    if (chdir(folder.c_str()) != 0) return;
    if (null.Open(NullTestDevice::Params(640, 480)) != D3D_OK) return;
    RenderDevice.device = null.device;
    for (const char* dir : {"maps", "levels", "models", "models/props", "models/tools", "persons", "sounds",
                            "sounds/props", "tools", "txt", "anims", "anims/guard"})
      mkdir(dir, 0755);
    if (!compileddemo::WriteDemoLevel(folder)) return;
    for (const auto& f : demomodels::Files()) demolevel::WriteBytes(f.first, f.second.data(), f.second.size());
    for (const auto& f : demotools::Files()) demolevel::WriteBytes(f.first, f.second.data(), f.second.size());
    for (const auto& f : demoanims::Files()) demolevel::WriteBytes(f.first, f.second.data(), f.second.size());
    RegisterToolFiles();
    ResetToolRecords();
    PhysicsEnabledFlag = 1;
    GlobalFlags[5] = 1;  // the demo's start trigger stays quiet
    LoadLevel("levels/demo.txt", 0);
    if (LevelLoadFailed.load() || !game()->m_pEM) return;
    for (int i = PersonCount; i < entities; ++i) {
      float at[3] = {0, 0, 0};
      place(i, at);
      CreatePersonRecord(PersonCount);
      const int p = CreatePerson(demomodels::kGuardModel, at, 0.1f * float(i), false, 0, false, false, 0, -1);
      if (p < 0) return;
      PersonTable[p]->group = demomodels::kEntityGroup;
      PersonTable[p]->sceneByte128 = PersonTable[p]->sceneByte164 = 1;
    }
    delete game()->m_pEM;
    game()->m_pEM = new EntityList(PersonCount);
    game()->m_pEM->Attach(PersonTable);
    ReadyGameStep();
    cv::multicore = 0;
    ready = game()->m_pEM->GetActiveCount() == unsigned(entities);
  }
  ~DemoGuardsGame() {
    game()->Release();
    ReleaseAllPersons();
    RenderDevice.device = nullptr;
    null.Close();
    if (folder != "/tmp") (void)std::system(("rm -rf '" + folder + "'").c_str());
  }
};

// The step clock as the worker sets it before each fixed step.
inline void AdvanceStepClock(float step) {
  StepTime* time = GetStepTime();
  time->previous = time->now;
  time->now += step;
  time->step = step;
}

// "frame_share": the CPU time of one iteration over a 60 Hz frame (1/60 s);
// "entities": the active entities.
inline void ReportFrameShare(benchmark::State& state) {
  state.counters["frame_share"] =
      benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["entities"] = double(game()->m_pEM ? game()->m_pEM->GetActiveCount() : 0);
}

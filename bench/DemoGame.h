// The demo level with its models, tools and animations written into a
// temporary game folder and loaded on the null device, for the benchmarks
// that run the game: with `entities` above the demo's own persons, more
// guards in rows over both rooms make up the number, all of them entities.
#pragma once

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
#include "app/LevelLoad.h"
#include "core/ConsoleVars.h"
#include "core/PhysicsSwitch.h"
#include "device/RenderDevice.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "persons/PersonTable.h"
#include "physics/items/ToolFiles.h"
#include "physics/items/ToolTable.h"
#include "world/LevelTrigger.h"

struct DemoGame {
  std::string folder;
  NullTestDevice null;
  bool ready = false;

  explicit DemoGame(int entities) {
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
    // Guards in rows over both rooms, all of them entities.
    for (int i = PersonCount; i < entities; ++i) {
      const float at[3] = {-450.0f + float(i % 9) * 100.0f, 0.0f, 50.0f + float(i / 9) * 60.0f};
      CreatePersonRecord(PersonCount);
      const int p = CreatePerson(demomodels::kGuardModel, at, 0.1f * float(i), false, 0, false, false, 0, -1);
      if (p < 0) return;
      PersonTable[p]->group = demomodels::kEntityGroup;
      PersonTable[p]->sceneByte128 = PersonTable[p]->sceneByte164 = 1;
    }
    if (entities > 0) {
      delete game()->m_pEM;
      game()->m_pEM = new EntityList(PersonCount);
      game()->m_pEM->Attach(PersonTable);
    }
    ReadyGameStep();
    cv::multicore = 0;
    const unsigned active = game()->m_pEM->GetActiveCount();
    ready = active > 0 && active >= unsigned(entities);
  }
  ~DemoGame() {
    game()->Release();
    ReleaseAllPersons();
    RenderDevice.device = nullptr;
    null.Close();
    if (folder != "/tmp") (void)std::system(("rm -rf '" + folder + "'").c_str());
  }
};


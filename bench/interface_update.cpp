// One step of the in-game interface with a full HUD: eight items (the cursor
// over one of them, so the tooltip runs), the counters, the rage bar, the
// medal icon, the hint line and the HUD buttons, on a widget manager of its
// own on the null device. Goal: under 0.5 ms a step.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/support/GameDir.h"
#include "../tests/support/NullTestDevice.h"
#include "NullScreen.h"
#include "../tests/support/TestFiles.h"
#include "../tests/support/TextureFiles.h"
#include "core/Config.h"
#include "core/StepTime.h"
#include "device/RenderDevice.h"
#include "game/interface/GameInterface.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIManager.h"
#include "world/LevelScoring.h"

namespace {

void BM_InterfaceUpdateFullHud(benchmark::State& state) {
  testfiles::GameDir folder;  // the current directory while it lives
  NullTestDevice null;
  if (!OpenNullScreen(state, null)) return;
  const std::string tex = texfiles::SolidArgbDds(16, 16, 0xFF336699u);
  for (const char* name : {"hud", "help_panel", "defeat", "player", "stat_screen", "items/border"})
    folder.Write(std::string("textures/interface/") + name + ".dds", tex);
  folder.Write("txt/dialogs.txt", testfiles::Utf16(u"10 Key\n1010 Opens a door\n2950 Use \n2951 on\n"));
  auto* manager = new ScripInterfaceManager();
  SetTrapsCount(8);
  SetPassLevelTrapsCount(4);
  SetLevelGoldTime(1e9f);
  SetLevelSilverTime(2e9f);
  GetStepTime()->step = 1.0f / 60.0f;
  GameInterface* gi = GetGameInterface();
  for (int i = 0; i < 8; ++i) {
    const std::string name = "item" + std::to_string(i);
    folder.Write("textures/interface/items/" + name + ".dds", tex);
    gi->AddItem(name, 10);
  }
  gi->Update();
  float l = 0, t = 0, r = 0, b = 0;
  siElementGetPosition(gi->items[3].imageName, l, t, r, b);
  MouseState.posX = (l + r) * 0.5f * ScreenWidth;
  MouseState.posY = (t + b) * 0.5f * ScreenHeight;
  gi->rage = 0.5f;
  int frame = 0;
  for (auto _ : state) {
    gi->Update();
    // The frame drains the queued texts as the drawing would.
    if (++frame % 2 == 0) manager->Render(0.0f);
    benchmark::DoNotOptimize(gi->rage);
  }
  DestroyGameInterface();
  delete manager;
  RenderDevice.device = nullptr;
}
BENCHMARK(BM_InterfaceUpdateFullHud)->Unit(benchmark::kMicrosecond);

}  // namespace

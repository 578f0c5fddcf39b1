// The in-game interface per frame with a full HUD: its update (counters,
// rating, rage bar, item bar of eight items with one selected, medal icon,
// hint line, buttons, tooltip under the cursor) and the widget layer's
// update and drawing on the null device, in one thread (goal: under 0.5 ms).
// And one pick-ray dispatch of the hero's orders: a floor click that walks
// the hero (goal: under 50 us per click).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/support/GameDir.h"
#include "../tests/support/NullTestDevice.h"
#include "../tests/support/TextureFiles.h"
#include "LUA/SIManager.h"
#include "core/Config.h"
#include "core/StepTime.h"
#include "game/GameInterface.h"
#include "game/PlayerController.h"
#include "render/LevelScoring.h"
#include "render/RenderDevice.h"

namespace {

void WriteTexture(const std::string& name) {
  (void)std::system(("mkdir -p \"$(dirname '" + name + "')\"").c_str());
  std::ofstream(name, std::ios::binary) << texfiles::DdsHeader(texfiles::Argb(16, 16))
                                        << texfiles::ArgbBytes(std::vector<uint32_t>(256, 0xFF808080u));
}

// A walkable floor under every click, a node beside it the web reaches.
class FloorWorld : public HeroWorld {
 public:
  PickHit Pick(const D3DXVECTOR3&, const D3DXVECTOR3&, float) override {
    PickHit hit;
    hit.kind = PickHit::kFloor;
    hit.point = D3DXVECTOR3(100, 0, 50);
    return hit;
  }
  int32_t NearestNode(const D3DXVECTOR3& p, float, D3DXVECTOR3& position, uint8_t& group) override {
    position = p + D3DXVECTOR3(10, 0, 10);
    group = 0;
    return 3;
  }
  bool NodeReachesHero(int32_t) override { return true; }
  bool HeroFree() override { return true; }
  void MoveHero(const D3DXVECTOR3&, const std::string&) override { ++orders; }
  int orders = 0;
};

struct HudScene {
  HudScene() {
    ScreenWidth = 1024;
    ScreenHeight = 768;
    ok = null.Open(NullTestDevice::Params(1024, 768)) == D3D_OK;
    RenderDevice.device = null.device;
    for (const char* t : {"textures/interface/hud.dds", "textures/interface/help_panel.dds",
                          "textures/interface/defeat.dds", "textures/interface/stat_screen.dds",
                          "textures/interface/player.dds", "textures/interface/items/border.dds",
                          "textures/interface/items/key.dds", "textures/interface/cursors/walk.dds"})
      WriteTexture(t);
    manager = new ScripInterfaceManager();
    SetTrapsCount(8);
    SetLevelGoldTime(100);
    SetLevelSilverTime(200);
    GetStepTime()->step = 0.016f;
    DestroyGameInterface();
    ui = GetGameInterface();
    for (int i = 0; i < 8; ++i) ui->AddItem("key", 5);
    ui->selectedItem = ui->items[3];
    ui->rage = 0.7f;
    ui->rating = 60.0f;
  }
  ~HudScene() {
    DestroyGameInterface();
    delete manager;
    RenderDevice.device = nullptr;
  }
  testfiles::GameDir folder;  // the current directory while it lives
  NullTestDevice null;
  bool ok = false;
  ScripInterfaceManager* manager = nullptr;
  GameInterface* ui = nullptr;
};

void BM_InterfaceUpdateAndDraw(benchmark::State& state) {
  HudScene scene;
  if (!scene.ok) {
    state.SkipWithError("no null device");
    return;
  }
  MouseState.posX = 265 + 3 * 60 + 20;  // over an item: the tooltip shows
  MouseState.posY = 720;
  for (auto _ : state) {
    scene.ui->Update();
    scene.manager->Update(0.016f);
    scene.manager->Render(0.016f);
  }
}
BENCHMARK(BM_InterfaceUpdateAndDraw)->Unit(benchmark::kMicrosecond);

void BM_PickDispatch(benchmark::State& state) {
  HudScene scene;
  FloorWorld world;
  SetHeroWorld(&world);
  PlayerController& c = PlayerController::Get();
  c.Reset();
  c.CreateCursorElements();
  c.leftPress = true;
  for (auto _ : state) c.PickUnderCursor(D3DXVECTOR3(0, 500, 500), D3DXVECTOR3(0, -1, -1));
  state.counters["orders"] = world.orders;
  SetHeroWorld(nullptr);
}
BENCHMARK(BM_PickDispatch)->Unit(benchmark::kMicrosecond);

}  // namespace

// One frame of the widget layer with 500 widgets: the manager's update (the
// game step: deletion queue, mouse latch) and its drawing on the null
// device (render list, 32 queue passes, each widget's Draw), in one thread.
// Widgets: 100 images with a texture, 100 image sets, 100 buttons with their
// image sets, 100 list-box rows (5 boxes of 20) and 100 bars' parts.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../tests/support/NullTestDevice.h"
#include "NullScreen.h"
#include "scripts/interface/SIManager.h"
#include "scripts/ScriptInterface.h"
#include "core/Config.h"
#include "device/RenderDevice.h"

namespace {

struct Folder {
  Folder() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) saved = cwd;
    char pattern[] = "/tmp/engine_bench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    path = pattern;
    if (chdir(path.c_str()) != 0) path.clear();
  }
  ~Folder() {
    if (!saved.empty()) (void)chdir(saved.c_str());
    if (!path.empty()) (void)std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string path;
  std::string saved;
};

void WriteFile(const std::string& name, const std::string& data) { std::ofstream(name, std::ios::binary) << data; }

// A 16 x 16 A8R8G8B8 DDS of one colour.
std::string Tile() {
  std::string s = "DDS ";
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(124);
  put(0x100F);
  put(16);
  put(16);
  put(64);
  put(0);
  put(1);
  for (int i = 0; i < 11; ++i) put(0);
  put(32);
  put(0x41);
  put(0);
  put(32);
  put(0x00FF0000);
  put(0x0000FF00);
  put(0x000000FF);
  put(0xFF000000);
  put(0x1000);
  for (int i = 0; i < 4; ++i) put(0);
  for (int i = 0; i < 256; ++i) put(0xFF336699u);
  return s;
}

void BM_WidgetFrame500(benchmark::State& state) {
  Folder folder;
  NullTestDevice null;
  if (!OpenNullScreen(state, null)) return;
  WriteFile("tile.dds", Tile());
  WriteFile("button.xml",
            "<b texture_name=\"tile.dds\" unactive_sprite_texture_coord=\"0 0 16 16\" "
            "active_sprite_texture_coord=\"0 0 16 16\" position=\"0 0 64 32\"/>");
  {
    ScripInterfaceManager manager;
    addScriptSprite("tile", "tile.dds", 0, 0, 16, 16);
    for (int i = 0; i < 100; ++i) {
      const std::string n = std::to_string(i);
      addStaticImage("img" + n, "tile", "");
      siElementSetPosition("img" + n, (i % 10) * 0.1f, (i / 10) * 0.1f, (i % 10) * 0.1f + 0.05f, (i / 10) * 0.1f + 0.05f);
      addImageSet("set" + n, "");
      imageSetAddSprite("set" + n, "tile");
      imageSetSetCurrent("set" + n, 0);
      addButtonFromXml("btn" + n, "button.xml", "", false);  // the button and its image set
    }
    for (int b = 0; b < 5; ++b) {
      const std::string box = "list" + std::to_string(b);
      addListBox(box, "");
      siElementSetPosition(box, 0.0f, 0.0f, 0.2f, 1.0f);
      listBoxSetRowHeight(box, 0.05f);
      for (int r = 0; r < 20; ++r) listBoxAddItem(box, "row " + std::to_string(r));
    }
    state.counters["widgets"] = static_cast<double>(manager.Elements().size());
    for (auto _ : state) {
      manager.Update(0.016f);
      manager.Render(0.016f);
    }
  }
  RenderDevice.device = nullptr;
}
BENCHMARK(BM_WidgetFrame500)->Unit(benchmark::kMicrosecond);

}  // namespace

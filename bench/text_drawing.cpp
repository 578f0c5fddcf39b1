// Text: the glyph atlas build at start-up (glyph-existence queries over the
// whole UTF-16 range and FreeType renders of every needed glyph) and the
// drawing of long texts through the per-page dynamic buffers, on the null
// device. Runs in a temporary folder holding the system's free font as
// "font.ttf".
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/support/NullTestDevice.h"
#include "core/Config.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "device/Font.h"

namespace {

struct Folder {
  Folder() {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) saved = cwd;
    char pattern[] = "/tmp/engine_bench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    path = pattern;
    const std::string copy =
        "cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf '" + path + "/font.ttf' && mkdir -p '" + path + "/txt'";
    if (std::system(copy.c_str()) != 0 || chdir(path.c_str()) != 0) path.clear();
  }
  ~Folder() {
    if (!saved.empty()) (void)chdir(saved.c_str());
    if (!path.empty()) (void)std::system(("rm -rf '" + path + "'").c_str());
  }
  std::string path;
  std::string saved;
};

void BM_GlyphAtlasBuild(benchmark::State& state) {
  Folder folder;
  if (folder.path.empty()) {
    state.SkipWithError("no font folder");
    return;
  }
  for (auto _ : state) {
    Font font("font", static_cast<int>(state.range(0)), 0);
    benchmark::DoNotOptimize(font.BuildGlyphAtlas(0));
  }
}
BENCHMARK(BM_GlyphAtlasBuild)->Arg(10)->Arg(14)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_DrawTextWide(benchmark::State& state) {
  Folder folder;
  NullTestDevice null;
  null.Open(NullTestDevice::Params(1024, 768, false));
  if (folder.path.empty() || !null.device) {
    state.SkipWithError("no font folder or device");
    return;
  }
  ScreenWidth = 1024;
  Font font("font", 14, 0);
  if (font.InitDeviceObjects(null.device) < 0 || font.RestoreDeviceObjects() < 0) {
    state.SkipWithError("font not made");
    return;
  }
  std::u16string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += static_cast<char16_t>(u'A' + i % 58);
  int n = 0;
  for (auto _ : state) {
    font.DrawTextWide(0, 0, 0xFFFFFFFFu, text.c_str(), 0);
    // The null device records every call: keep its record small.
    if ((++n & 255) == 0) d3d9::ClearDeviceRecord(null.device);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  d3d9::ClearDeviceRecord(null.device);
}
BENCHMARK(BM_DrawTextWide)->Arg(100)->Arg(5000);

}  // namespace

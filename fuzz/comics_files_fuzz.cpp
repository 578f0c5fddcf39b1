// libFuzzer target of the comics and credits readers: a comics file
// ("scripts/comics/*.xml") and the credits text "txt/credits.txt". Any input
// must be read or rejected without a crash, a leak or a read out of bounds;
// every number kept from a comics file is finite and every credits line ends
// inside its slot.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FuzzSeeds.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "core/XmlTree.h"
#include "game/ComicsPlayer.h"
#include "game/CreditsScroller.h"

namespace {

void WriteSeeds(const std::string& dir) {
  fuzzseeds::WriteSeed(dir, "comics.xml",
                       std::string("<comics next_comics=\"scripts/comics/comics_2.xml\" next_comics_start_time=\"9\">"
                                   "<page texture=\"textures/comics/a.dds\" start_fade=\"0\" end_fade=\"2\" "
                                   "render_queue=\"20\" texture_coord=\"0 0 512 384\" screen_coord=\"0 0 1024 768\">"
                                   "<t text=\"3100\" color=\"4294967295\" pos=\"0 700 1024 768\"/></page></comics>"));
  fuzzseeds::WriteSeed(dir, "credits.txt", testfiles::Utf16(u"Made by\r\nthe team\r\n"));
}

bool Finite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The credits are read from "txt/credits.txt" below the working folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "comics_files_fuzz";
  std::filesystem::create_directories(dir / "txt");
  std::filesystem::current_path(dir);
  return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<XmlNode> root(ParseXmlTree(text, "scripts/comics/comics_1.xml"));
  const ComicsFile file = ParseComicsFile(root.get());
  if (root) root->Destroy();
  if (!std::isfinite(file.nextComicsStartTime)) std::abort();
  for (const ComicsPage& page : file.pages) {
    if (!std::isfinite(page.startFade) || !std::isfinite(page.endFade) || !Finite(page.textureRect, 4) ||
        !Finite(page.screenRect, 4))
      std::abort();
    for (const ComicsText& t : page.texts)
      if (!Finite(t.rect, 4)) std::abort();
  }
  ParseComicsColour(text);

  if (std::FILE* f = std::fopen("txt/credits.txt", "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  ScreenHeight = 768.0f;
  StartCredits();
  for (int i = 0; i < 8; ++i) StepCredits(32.0f);
  for (int i = 0; i < kCreditsSlots; ++i) {
    bool ended = false;
    for (int j = 0; j < kCreditsLineUnits && !ended; ++j) ended = Credits().text[i][j] == 0;
    if (!ended) std::abort();
  }
  CloseCredits();
  return 0;
}

// libFuzzer target of the comics file reader: any input gives a player with
// its pages and captions on the widget layer (or none), without a crash or
// a read out of bounds; every page's fade and the skip then run on it. The
// seeds are a two-page file with captions and a next comics, and one with
// short lists and odd numbers.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSeeds.h"
#include "device/FrameClock.h"
#include "game/menu/ComicsPlayer.h"
#include "scripts/interface/SIManager.h"

namespace {

void WriteSeeds(const std::string& dir) {
  fuzzseeds::WriteSeed(dir, "comics.xml",
                       std::string("<comics next_comics=\"scripts/comics/comics_2.xml\" next_comics_start_time=\"12\">"
                                   "<page texture=\"textures/comics/c1.dds\" start_fade=\"0\" end_fade=\"2\" "
                                   "render_queue=\"2\" texture_coord=\"0 0 512 384\" screen_coord=\"0 0 1024 768\">"
                                   "<text text=\"100\" color=\"4294967295\" pos=\"10 600 1000 700\"/></page>"
                                   "<page texture=\"textures/comics/c2.dds\" start_fade=\"4\" end_fade=\"4\">"
                                   "<text pos=\"1 2 3\"/></page></comics>"));
  fuzzseeds::WriteSeed(dir, "odd.xml",
                       std::string("<c next_comics_start_time=\"1e39\"><p texture_coord=\"1e30 -1e30 nan 4\" "
                                   "render_queue=\"99999999999\" start_fade=\"-5\" end_fade=\"inf\">"
                                   "<t text=\"-1\" color=\"-99999999999999999999\" pos=\"\"/></p></c>"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fresh widget layer per input: the comics elements stay registered.
  auto* manager = new ScripInterfaceManager();
  ResetComicsCounters();
  {
    ComicsPlayer player("fuzz.xml");
    player.LoadFromText(std::string(reinterpret_cast<const char*>(data), size));
    FrameTime = 0.7f;
    for (int i = 0; i < 3; ++i) {
      player.Update();
      player.SkipToNextPage();
    }
    for (const ComicsPage& page : player.pages)
      if (page.alpha < 0.0f || page.alpha > 255.0f) std::abort();
  }
  delete manager;
  return 0;
}

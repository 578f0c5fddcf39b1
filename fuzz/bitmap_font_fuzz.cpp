// libFuzzer target of the sprite menu's bitmap font table: any input must be
// read or refused line by line without a crash or a read out of bounds, and
// every glyph taken must have a rectangle inside the limits the table keeps.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSeeds.h"
#include "game/LegacyScreens.h"

namespace {

void WriteSeeds(const std::string& dir) {
  fuzzseeds::WriteSeed(dir, "menu_font.txt",
                       std::string("# code x y width height\n32 0 0 6 22\r\n65 8 0 12 22\n66 22 0 11 22\n"
                                   "233 36 0 10 22\n65 0 0 1 1\n300 0 0 5 5\n"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ParseBitmapFontTable(text, "menu_font.txt");
  for (int c = 0; c < 256; ++c) {
    const LegacySprite* g = BitmapFontGlyph(static_cast<unsigned char>(c));
    if (!g) continue;
    if (c < 32 || g->x < 0 || g->y < 0 || g->width < 1 || g->width > 512 || g->height < 1 || g->height > 512 ||
        g->x + g->width > 4096 || g->y + g->height > 4096)
      std::abort();
  }
  BitmapTextWidth(text.c_str());
  return 0;
}

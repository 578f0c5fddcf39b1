// Writes the sprite menu's bitmap font into the demo game folder: the glyphs
// of characters 32 to 255 (Latin-1) rasterised from the folder's "font.ttf"
// at 18 pixels, white with the coverage as alpha, packed row by row into
// textures/Interface/menu_font.dds (512 x 512, A8R8G8B8), and the glyph table
// textures/Interface/menu_font.txt: one line "code x y width height" per
// glyph (the cell: the advance wide, the line high). Characters the font has
// no glyph for (the control codes 127 to 159) get no line.
//
// Usage: make_demo_font [game folder]   (default demo)
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DemoParticles.h"

namespace {

constexpr uint32_t kSide = 512;
constexpr int kPixelSize = 18;
constexpr int kGap = 2;

bool WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : "demo";
  const std::string fontFile = (folder / "font.ttf").string();
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) || FT_New_Face(library, fontFile.c_str(), 0, &face)) {
    std::fprintf(stderr, "make_demo_font: cannot read %s\n", fontFile.c_str());
    return 1;
  }
  FT_Set_Pixel_Sizes(face, 0, kPixelSize);
  const int ascender = int(face->size->metrics.ascender >> 6);
  const int lineHeight = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6) + 1;
  std::vector<uint8_t> alpha(size_t(kSide) * kSide, 0);
  std::string table = "# code x y width height: the sprite menu's bitmap font (menu_font.dds)\n";
  int x = 0, y = 0;
  for (FT_ULong code = 32; code <= 255; ++code) {
    if (!FT_Get_Char_Index(face, code) || FT_Load_Char(face, code, FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot g = face->glyph;
    const int width = std::max(1, int(g->advance.x >> 6));
    if (x + width > int(kSide)) {
      x = 0;
      y += lineHeight + kGap;
    }
    if (y + lineHeight > int(kSide)) {
      std::fprintf(stderr, "make_demo_font: the glyphs do not fit %u x %u\n", kSide, kSide);
      return 1;
    }
    const FT_Bitmap& b = g->bitmap;
    for (unsigned row = 0; row < b.rows; ++row)
      for (unsigned col = 0; col < b.width; ++col) {
        const int px = x + g->bitmap_left + int(col), py = y + ascender - g->bitmap_top + int(row);
        if (px < x || px >= x + width || py < y || py >= y + lineHeight) continue;
        alpha[size_t(py) * kSide + size_t(px)] = b.buffer[size_t(row) * size_t(b.pitch) + col];
      }
    table += std::to_string(code) + " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) +
             " " + std::to_string(lineHeight) + "\n";
    x += width + kGap;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  const std::vector<uint8_t> dds = demoparticles::ArgbDds(
      kSide, [&alpha](uint32_t px, uint32_t py) { return uint32_t(alpha[size_t(py) * kSide + px]) << 24 | 0xFFFFFFu; });
  const std::filesystem::path out = folder / "textures/Interface";
  if (!WriteFile(out / "menu_font.dds", dds.data(), dds.size()) ||
      !WriteFile(out / "menu_font.txt", table.data(), table.size())) {
    std::fprintf(stderr, "make_demo_font: cannot write into %s\n", out.string().c_str());
    return 1;
  }
  return 0;
}

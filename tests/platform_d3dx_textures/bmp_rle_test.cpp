// Run-length encoded BMP files (8-bit and 4-bit palette indices): runs,
// literal runs with their padding, moves, row and picture ends decode to
// the palette colours; streams that are cut or run outside the picture are
// invalid data and never read or write past their buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TextureFiles.h"
#include "platform/d3dx/d3dx_tex_file.h"

namespace {

using texfiles::Put16;
using texfiles::Put32;

constexpr uint32_t kRle8 = 1, kRle4 = 2;

// Palette: index i is the colour 0x00RRGGBB given; entry order B, G, R, 0.
const std::vector<uint32_t> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                        0xFFFFFF, 0x808080, 0x123456, 0xABCDEF};

// A BMP with a 40-byte info header, the palette and the stream.
std::string RleBmp(int32_t width, int32_t height, uint32_t compression,
                   const std::vector<uint8_t>& stream, uint32_t bpp = 0,
                   const std::vector<uint32_t>& palette = kPalette) {
  if (!bpp) bpp = compression == kRle8 ? 8 : 4;
  const uint32_t offBits = 14 + 40 + 4 * uint32_t(palette.size());
  std::string f = "BM";
  Put32(&f, offBits + uint32_t(stream.size()));
  Put32(&f, 0);
  Put32(&f, offBits);
  Put32(&f, 40);
  Put32(&f, uint32_t(width));
  Put32(&f, uint32_t(height));
  Put16(&f, 1);
  Put16(&f, bpp);
  Put32(&f, compression);
  Put32(&f, uint32_t(stream.size()));
  Put32(&f, 2835);
  Put32(&f, 2835);
  Put32(&f, uint32_t(palette.size()));
  Put32(&f, 0);
  for (uint32_t c : palette) Put32(&f, c);
  f.append(stream.begin(), stream.end());
  return f;
}

// The decoded picture as palette indices, top row first ("" when the file
// does not decode).
std::string Indices(const std::string& file) {
  std::vector<uint8_t> copy(file.begin(), file.end());  // exact size: reads past it are caught
  d3dx_tex::ImageFile image;
  if (d3dx_tex::ReadImageFile(copy.data(), copy.size(), false, &image) != D3D_OK) return "";
  EXPECT_EQ(image.info.ImageFileFormat, D3DXIFF_BMP);
  EXPECT_EQ(image.surfaces.size(), 1u);
  if (image.surfaces.size() != 1) return "";
  d3dx_tex::Picture pic;
  if (!d3dx_tex::DecodeFileSurface(image, image.surfaces[0], &pic)) return "";
  std::string out;
  for (uint32_t y = 0; y < pic.height; ++y) {
    if (y) out += '/';
    for (uint32_t x = 0; x < pic.width; ++x) {
      const D3DCOLOR c = d3dx_tex::ToArgb(pic.at(x, y));
      EXPECT_EQ(c >> 24, 0xFFu);
      char index = '?';
      for (size_t i = 0; i < kPalette.size(); ++i)
        if ((c & 0xFFFFFF) == kPalette[i]) index = char('0' + i);
      out += index;
    }
  }
  return out;
}

TEST(BmpRunLength, StreamsDecodeToThePaletteColours) {
  struct Case {
    const char* what;
    int32_t width, height;
    uint32_t compression;
    std::vector<uint8_t> stream;
    const char* expected;  // rows from the top, indices into kPalette
  };
  const Case cases[] = {
      // Bottom row 1 1 1 2, top row 3 3 4 4.
      {"rle8 runs", 4, 2, kRle8, {3, 1, 1, 2, 0, 0, 2, 3, 2, 4, 0, 0, 0, 1}, "3344/1112"},
      // A literal run of three (padded to four bytes), then a run.
      {"rle8 literal with padding", 4, 1, kRle8, {0, 3, 5, 6, 7, 0, 1, 4, 0, 1}, "5674"},
      // A move of (1, 1) skips pixels: they keep index 0.
      {"rle8 move", 4, 2, kRle8, {1, 1, 0, 2, 1, 1, 2, 2, 0, 1}, "0022/1000"},
      // No end-of-row before end-of-picture; the upper row stays 0.
      {"rle8 early end", 2, 2, kRle8, {2, 7, 0, 1}, "00/77"},
      // A run of five alternates the nibbles 1 and 2.
      {"rle4 runs", 5, 1, kRle4, {5, 0x12, 0, 1}, "12121"},
      // Three literal nibbles 5 6 7 in two bytes (padded to two), then 4 4.
      {"rle4 literal", 5, 1, kRle4, {0, 3, 0x56, 0x70, 2, 0x44, 0, 1}, "56744"},
      // Five literal nibbles: three bytes, padded to four.
      {"rle4 odd literal", 6, 1, kRle4, {0, 5, 0x34, 0x56, 0x70, 0x00, 1, 0x10, 0, 1}, "345671"},
      // Rows complete without the end mark.
      {"rle4 without end mark", 2, 2, kRle4, {2, 0x33, 0, 0, 2, 0x44, 0, 0}, "44/33"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Indices(RleBmp(c.width, c.height, c.compression, c.stream)), c.expected);
  }
}

TEST(BmpRunLength, TexturesLoadFromRunLengthFiles) {
  const std::string file = RleBmp(4, 2, kRle8, {4, 3, 0, 0, 4, 2, 0, 1});
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), UINT(file.size()), &info), D3D_OK);
  EXPECT_EQ(info.Width, 4u);
  EXPECT_EQ(info.Height, 2u);
  EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
  texfiles::NullDevice device;
  ASSERT_NE(device.get(), nullptr);
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device.get(), file.data(), UINT(file.size()), 0, 0, 1, 0,
                                                D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                D3DX_FILTER_NONE, 0, nullptr, nullptr, &tex),
            D3D_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  const auto* top = static_cast<const uint32_t*>(lr.pBits);
  const auto* bottom = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + lr.Pitch);
  EXPECT_EQ(top[0], 0xFF00FF00u);
  EXPECT_EQ(bottom[3], 0xFF0000FFu);
  tex->UnlockRect(0);
  tex->Release();
}

TEST(BmpRunLength, CorruptStreamsAreInvalidData) {
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"run past the row", RleBmp(4, 1, kRle8, {5, 1, 0, 1})},
      {"literal past the row", RleBmp(2, 1, kRle8, {0, 3, 1, 2, 3, 0, 0, 1})},
      {"rle4 run past the row", RleBmp(3, 1, kRle4, {4, 0x11, 0, 1})},
      {"move past the right edge", RleBmp(4, 2, kRle8, {0, 2, 5, 0, 1, 1, 0, 1})},
      {"move past the top", RleBmp(4, 2, kRle8, {0, 2, 0, 3, 1, 1, 0, 1})},
      {"pixels above the last row", RleBmp(2, 1, kRle8, {2, 1, 0, 0, 1, 1, 0, 1})},
      {"literal cut short", RleBmp(4, 1, kRle8, {0, 4, 1, 2})},
      {"move cut short", RleBmp(4, 2, kRle8, {0, 2, 1})},
      {"stream stops inside the picture", RleBmp(4, 2, kRle8, {4, 1, 0, 0, 2, 1})},
      {"empty stream", RleBmp(2, 2, kRle8, {})},
      {"index width does not match", RleBmp(2, 1, kRle8, {2, 1, 0, 1}, 4)},
      {"top-down rows", RleBmp(2, -1, kRle8, {2, 1, 0, 1})},
      {"zero width", RleBmp(0, 1, kRle8, {0, 1})},
      {"huge picture", RleBmp(20000, 20000, kRle8, {0, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> copy(c.file.begin(), c.file.end());
    d3dx_tex::ImageFile image;
    EXPECT_EQ(d3dx_tex::ReadImageFile(copy.data(), copy.size(), false, &image), D3DXERR_INVALIDDATA);
    EXPECT_EQ(d3dx_tex::ReadImageFile(copy.data(), copy.size(), true, &image), D3DXERR_INVALIDDATA);
  }
  // A palette or a data offset past the end of the file.
  std::string file = RleBmp(2, 1, kRle8, {2, 1, 0, 1});
  std::string palettePastEnd = file.substr(0, 14 + 40 + 8);
  std::string offsetPastEnd = file;
  offsetPastEnd[10] = char(0xF0);
  for (const std::string* f : {&palettePastEnd, &offsetPastEnd}) {
    std::vector<uint8_t> copy(f->begin(), f->end());
    d3dx_tex::ImageFile image;
    EXPECT_EQ(d3dx_tex::ReadImageFile(copy.data(), copy.size(), false, &image), D3DXERR_INVALIDDATA);
  }
}

// Every cut of a valid file either fails or, where only the end marks are
// missing, gives the whole picture; never a partial one.
TEST(BmpRunLength, EveryCutFailsOrGivesTheWholePicture) {
  for (uint32_t compression : {kRle8, kRle4}) {
    const std::vector<uint8_t> stream =
        compression == kRle8 ? std::vector<uint8_t>{2, 1, 0, 3, 4, 5, 6, 0, 0, 0, 3, 7, 2, 2, 0, 0, 0, 1}
                             : std::vector<uint8_t>{2, 0x12, 0, 3, 0x45, 0x60, 0, 0, 0, 2, 2, 0, 3, 0x33, 0, 0, 0, 1};
    const std::string file = RleBmp(5, 2, compression, stream);
    const std::string whole = Indices(file);
    ASSERT_FALSE(whole.empty()) << compression;
    for (size_t n = 1; n < file.size(); ++n) {
      const std::string got = Indices(file.substr(0, n));
      if (!got.empty()) EXPECT_EQ(got, whole) << compression << " cut to " << n;
    }
  }
}

}  // namespace

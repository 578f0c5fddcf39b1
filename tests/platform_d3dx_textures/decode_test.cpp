// Reading picture files: pixel formats and DXT blocks, DDS headers (formats,
// mip chains, cube maps, volumes), BMP/TGA/PNG/JPG through stb_image, and
// truncated or corrupt files failing cleanly without reading past the data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TextureFiles.h"
#include "platform/d3dx/d3dx_tex.h"
#include "platform/d3dx/d3dx_tex_file.h"
#include "platform/d3dx/d3dx_tex_pixels.h"

using namespace texfiles;
using d3dx_tex::Picture;

namespace {

// Checks the picture readers and pixel codecs against small inputs built in memory, with expected
// colours written as 0xAARRGGBB. The pixel tests hand raw texels or blocks straight to
// DecodeSurface or EncodeSurface and compare through ToArgb. The DDS tests put a header in front
// of zero bytes and look at the reported description or the result code, since only the amount of
// data matters there. The picture tests write whole files, read them with ReadImageFile and decode
// the one surface they yield. Most tests loop over a table of cases and stream the case name, so a
// failure tells which entry broke.
D3DCOLOR DecodeOne(D3DFORMAT f, const std::vector<uint8_t>& bytes) {
  Picture p;
  EXPECT_TRUE(d3dx_tex::DecodeSurface(f, bytes.data(), bytes.size(), 1, 1, &p));
  return d3dx_tex::ToArgb(p.at(0, 0));
}

// Counterpart of DecodeOne for the round-trip test. The buffer is exactly one storage unit long
// and its size also serves as the row pitch, which is enough because a 1x1 picture has a single
// row.
std::vector<uint8_t> EncodeOne(D3DFORMAT f, D3DCOLOR argb) {
  Picture p(1, 1);
  p.at(0, 0) = d3dx_tex::FromArgb(argb);
  std::vector<uint8_t> out(d3dx_tex::FormatUnitBytes(f));
  EXPECT_TRUE(d3dx_tex::EncodeSurface(f, p, out.data(), out.size()));
  return out;
}

// Multi-byte texels are listed in little-endian memory order, so the lowest byte of the packed
// value comes first: 0x10, 0x20, 0x30, 0x40 is the A8R8G8B8 value 0x40302010.
struct PixelCase {
  const char* name;
  D3DFORMAT format;
  std::vector<uint8_t> bytes;  // one texel as stored
  D3DCOLOR argb;               // as read
};

TEST(TexturePixels, FormatsReadTheirChannelsFromTheRightBits) {
  // Narrow channels must spread over the full 8-bit range: the A4R4G4B4 bytes 0x0F, 0x80 form
  // 0x800F, whose alpha 8 becomes 0x88 and whose blue F becomes 0xFF. Colour channels that R16F,
  // R32F and G16R16 do not store read as one, so a red of 0.5 gives 0xFF80FFFF. A8 is different:
  // its missing colours read as zero.
  const PixelCase cases[] = {
      {"A8R8G8B8", D3DFMT_A8R8G8B8, {0x10, 0x20, 0x30, 0x40}, 0x40302010},
      {"X8R8G8B8 ignores alpha", D3DFMT_X8R8G8B8, {0x10, 0x20, 0x30, 0x00}, 0xFF302010},
      {"A8B8G8R8", D3DFMT_A8B8G8R8, {0x10, 0x20, 0x30, 0x40}, 0x40102030},
      {"R8G8B8", D3DFMT_R8G8B8, {0x10, 0x20, 0x30}, 0xFF302010},
      {"R5G6B5 red", D3DFMT_R5G6B5, {0x00, 0xF8}, 0xFFFF0000},
      {"R5G6B5 green", D3DFMT_R5G6B5, {0xE0, 0x07}, 0xFF00FF00},
      {"A1R5G5B5 transparent blue", D3DFMT_A1R5G5B5, {0x1F, 0x00}, 0x000000FF},
      {"X1R5G5B5 opaque", D3DFMT_X1R5G5B5, {0x1F, 0x00}, 0xFF0000FF},
      {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x0F, 0x80}, 0x880000FF},
      {"L8", D3DFMT_L8, {0x80}, 0xFF808080},
      {"A8L8", D3DFMT_A8L8, {0x80, 0x40}, 0x40808080},
      {"A8 is black with alpha", D3DFMT_A8, {0x7F}, 0x7F000000},
      {"A4L4", D3DFMT_A4L4, {0xF0}, 0xFF000000},
      {"L16", D3DFMT_L16, {0xFF, 0xFF}, 0xFFFFFFFF},
      {"R16F one", D3DFMT_R16F, {0x00, 0x3C}, 0xFFFFFFFF},
      {"R16F half", D3DFMT_R16F, {0x00, 0x38}, 0xFF80FFFF},
      {"R32F zero", D3DFMT_R32F, {0, 0, 0, 0}, 0xFF00FFFF},
      {"A16B16G16R16F", D3DFMT_A16B16G16R16F, {0x00, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C}, 0xFFFF0000},
      {"G16R16", D3DFMT_G16R16, {0xFF, 0xFF, 0x00, 0x00}, 0xFFFF00FF},
  };
  for (const PixelCase& c : cases) EXPECT_EQ(DecodeOne(c.format, c.bytes), c.argb) << c.name;
}

TEST(TexturePixels, EightBitFormatsRoundTripExactly) {
  // Each of these formats has at least 8 bits of precision per channel. Even a 16-bit float, with
  // 11 significant bits, keeps n/255 close enough to round back to the same n.
  const D3DFORMAT formats[] = {D3DFMT_A8R8G8B8, D3DFMT_A8B8G8R8, D3DFMT_A16B16G16R16, D3DFMT_A32B32G32R32F,
                               D3DFMT_A16B16G16R16F};
  // 0x80402010 and 0x12345678 have four different bytes, so a swap of any two channels changes the
  // result; the first two entries cover the ends of the range.
  const D3DCOLOR colours[] = {0x00000000, 0xFFFFFFFF, 0x80402010, 0x12345678, 0xFE01FE01};
  for (D3DFORMAT f : formats)
    for (D3DCOLOR c : colours) EXPECT_EQ(DecodeOne(f, EncodeOne(f, c)), c) << f << " " << std::hex << c;
}

TEST(TexturePixels, V8U8IsSigned) {
  Picture p;
  // The first byte goes to red and the second to green. Each is divided by 127, so 0x81 is
  // -127/127 = -1.0; read as unsigned it would be 129 and come out positive.
  std::vector<uint8_t> bytes = {0x81, 0x7F};  // -127, +127
  ASSERT_TRUE(d3dx_tex::DecodeSurface(D3DFMT_V8U8, bytes.data(), 2, 1, 1, &p));
  EXPECT_FLOAT_EQ(p.at(0, 0).r, -1.0f);
  EXPECT_FLOAT_EQ(p.at(0, 0).g, 1.0f);
}

// A DXT1 block: end points red and blue, indices 0, 1, 2, 3 in the first row.
TEST(TexturePixels, Dxt1BlockDecodesBothModes) {
  std::string block;
  Put16(&block, 0xF800);  // red > blue: four-colour mode
  Put16(&block, 0x001F);
  Put32(&block, 0xE4);  // row 0: 0, 1, 2, 3
  Picture p;
  // The pitch of 8 is the size of one row of blocks, not of one row of pixels: a single DXT1 block
  // covers the whole 4x4 picture.
  ASSERT_TRUE(d3dx_tex::DecodeSurface(D3DFMT_DXT1, reinterpret_cast<const uint8_t*>(block.data()), 8, 4, 4, &p));
  EXPECT_EQ(d3dx_tex::ToArgb(p.at(0, 0)), 0xFFFF0000u);
  EXPECT_EQ(d3dx_tex::ToArgb(p.at(1, 0)), 0xFF0000FFu);
  // Index 2 is two thirds of the first end point and one third of the second: red 2*255/3 = 170
  // (0xAA), blue 255/3 = 85 (0x55). Index 3 swaps the weights.
  EXPECT_EQ(d3dx_tex::ToArgb(p.at(2, 0)), 0xFFAA0055u);
  EXPECT_EQ(d3dx_tex::ToArgb(p.at(3, 0)), 0xFF5500AAu);
  // The upper three bytes of the index word are zero, so the rows below the first use index 0
  // throughout, which is red.
  EXPECT_EQ(d3dx_tex::ToArgb(p.at(0, 1)), 0xFFFF0000u);

  std::string three;
  Put16(&three, 0x001F);  // blue <= red: three colours and transparent black
  // The same two colours in the opposite order switch the block to its other mode. Index 2 is now
  // the plain average, 127.5 rounded up to 0x80 in red and blue, and index 3 has zero alpha
  // instead of a blended colour.
  Put16(&three, 0xF800);
  Put32(&three, 0xE4);
  ASSERT_TRUE(d3dx_tex::DecodeSurface(D3DFMT_DXT1, reinterpret_cast<const uint8_t*>(three.data()), 8, 4, 4, &p));
  EXPECT_EQ(d3dx_tex::ToArgb(p.at(2, 0)), 0xFF800080u);
  EXPECT_EQ(d3dx_tex::ToArgb(p.at(3, 0)), 0x00000000u);
}

TEST(TexturePixels, Dxt5AlphaBlockInterpolates) {
  std::string block;
  // The first alpha being larger than the second selects the mode with six blended steps. Index 2
  // is then 6*255/7 = 218.6, read as 219, and index 7 is 255/7 = 36.4, read as 36.
  block.push_back(char(255));
  block.push_back(char(0));
  // indices: texel 0 -> 0 (255), texel 1 -> 1 (0), texel 2 -> 2 (6/7 of 255), texel 3 -> 7 (1/7)
  uint64_t bits = 0 | (1ull << 3) | (2ull << 6) | (7ull << 9);
  // The sixteen 3-bit indices fill 48 bits, stored as six bytes with the lowest first. Together
  // with the two end points they make the 8-byte alpha half of the block.
  for (int i = 0; i < 6; ++i) block.push_back(char((bits >> (8 * i)) & 0xFF));
  // The colour half must follow the alpha half; it brings the block to the 16 bytes that DXT5
  // needs.
  block += SolidDxt1Block(0xFFFF);
  Picture p;
  ASSERT_TRUE(d3dx_tex::DecodeSurface(D3DFMT_DXT5, reinterpret_cast<const uint8_t*>(block.data()), 16, 4, 4, &p));
  EXPECT_EQ(d3dx_tex::ToArgb(p.at(0, 0)) >> 24, 255u);
  EXPECT_EQ(d3dx_tex::ToArgb(p.at(1, 0)) >> 24, 0u);
  EXPECT_EQ(d3dx_tex::ToArgb(p.at(2, 0)) >> 24, 219u);
  EXPECT_EQ(d3dx_tex::ToArgb(p.at(3, 0)) >> 24, 36u);
}

TEST(TexturePixels, DxtEncodingKeepsSolidColoursAndOddSizes) {
  for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
    // 6x5 pixels need 2x2 blocks, so the encoder has to fill the parts of the edge blocks that lie
    // outside the picture. That makes 32 bytes for DXT1 and 64 for DXT3 and DXT5.
    Picture src(6, 5);  // not a multiple of the block size
    // Pure green has an exact 5-6-5 value, so the comparison after decoding can be exact although
    // block compression loses precision in general.
    for (auto& c : src.pixels) c = d3dx_tex::FromArgb(0xFF00FF00);
    std::vector<uint8_t> blocks(size_t(d3dx_tex::SurfaceBytes(f, 6, 5)));
    ASSERT_TRUE(d3dx_tex::EncodeSurface(f, src, blocks.data(), size_t(d3dx_tex::RowBytes(f, 6))));
    Picture back;
    ASSERT_TRUE(d3dx_tex::DecodeSurface(f, blocks.data(), size_t(d3dx_tex::RowBytes(f, 6)), 6, 5, &back));
    for (const auto& c : back.pixels) EXPECT_EQ(d3dx_tex::ToArgb(c), 0xFF00FF00u) << f;
  }
}

TEST(TexturePixels, ResampleBoxAveragesAndNoneCrops) {
  Picture src(2, 2);
  src.at(0, 0) = d3dx_tex::FromArgb(0xFF000000);
  src.at(1, 0) = d3dx_tex::FromArgb(0xFFFFFFFF);
  src.at(0, 1) = d3dx_tex::FromArgb(0xFF000000);
  src.at(1, 1) = d3dx_tex::FromArgb(0xFFFFFFFF);
  // The source has a black left column and a white right one. The box over all four texels
  // averages 0, 255, 0, 255 to 127.5, which rounds to 0x80, while alpha stays at 255.
  Picture half = d3dx_tex::Resample(src, 1, 1, d3dx_tex::kFilterBox);
  EXPECT_EQ(d3dx_tex::ToArgb(half.at(0, 0)), 0xFF808080u);
  // Without a filter nothing is scaled: texel (1, 0) is copied from the same position, and the
  // third column has no source texel behind it.
  Picture crop = d3dx_tex::Resample(src, 3, 1, d3dx_tex::kFilterNone);
  EXPECT_EQ(d3dx_tex::ToArgb(crop.at(1, 0)), 0xFFFFFFFFu);
  EXPECT_EQ(d3dx_tex::ToArgb(crop.at(2, 0)), 0x00000000u);  // outside the source: transparent black
  // Enlarging 2x2 to 4x4 by point sampling repeats each source texel in a 2x2 square, so (3, 3)
  // takes the white texel at (1, 1) unblended.
  Picture point = d3dx_tex::Resample(src, 4, 4, d3dx_tex::kFilterPoint);
  EXPECT_EQ(d3dx_tex::ToArgb(point.at(3, 3)), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------
// DDS headers.

struct InfoCase {
  const char* name;
  std::string file;
  HRESULT result;
  // These are the values the reader has to report, not the ones in the header. The level count can
  // be lower than the header's: 1000 announced levels for a 4x4 picture are reported as 3.
  UINT width, height, depth, levels;
  D3DFORMAT format;
  D3DRESOURCETYPE type;
};

// Stands in for pixel data behind a header. The size is passed explicitly, so the zero bytes count
// as content and do not end the string.
std::string Zeros(size_t n) { return std::string(n, '\0'); }

TEST(TextureDds, HeadersDescribeFormatsChainsCubesAndVolumes) {
  DdsLayout lum = Argb(4, 4);
  lum.pfFlags = DDPF_LUMINANCE;
  lum.bits = 8;
  lum.r = 0xFF;
  lum.g = lum.b = lum.a = 0;
  DdsLayout alpha = Argb(4, 4);
  alpha.pfFlags = DDPF_ALPHA;
  alpha.bits = 8;
  alpha.r = alpha.g = alpha.b = 0;
  alpha.a = 0xFF;
  DdsLayout x8 = Argb(4, 4);
  // Only the flags differ from the plain Argb layout, yet X8R8G8B8 is expected: without the alpha
  // flag the fourth byte is not taken as alpha.
  x8.pfFlags = DDPF_RGB;
  DdsLayout r565 = Argb(4, 4);
  r565.pfFlags = DDPF_RGB;
  r565.bits = 16;
  r565.r = 0xF800;
  r565.g = 0x7E0;
  r565.b = 0x1F;
  r565.a = 0;
  DdsLayout dudv = Argb(4, 4);
  dudv.pfFlags = DDPF_BUMPDUDV;
  dudv.bits = 16;
  dudv.r = 0xFF;
  dudv.g = 0xFF00;
  dudv.b = dudv.a = 0;
  DdsLayout half = Dxt("DXT1", 4, 4);
  // The field holds a D3DFORMAT number here instead of four characters. The expected data is 4x4
  // texels of 8 bytes, 128 in all.
  half.fourCC = 113;  // A16B16G16R16F by its number
  // One face takes 64+16+16+16 = 112 bytes, because the 4x4, 2x2 and 1x1 levels still fill a whole
  // 16-byte block each. Six such faces follow the header.
  DdsLayout cube = Dxt("DXT5", 8, 8, 4);
  cube.caps2 = CAPS2_CUBE_ALL;
  // Depth is halved along with width and height. The levels are four slices of 64 bytes, two
  // slices of 16 and a single texel of 4, together 292 bytes.
  DdsLayout volume = Argb(4, 4, 3);
  volume.depth = 4;
  volume.caps2 = CAPS2_VOLUME;
  // A 4x4 picture has only the levels 4, 2 and 1. The reader has to limit the count before it
  // works out the size, since the file holds just three DXT1 blocks, 24 bytes.
  DdsLayout manyMips = Dxt("DXT1", 4, 4, 1000);

  // Level sizes: DXT1 64x32 with 7 levels = 1024+256+64+16+8+8+8 bytes.
  const InfoCase cases[] = {
      {"DXT1 chain", DdsHeader(Dxt("DXT1", 64, 32, 7)) + Zeros(1384), D3D_OK, 64, 32, 1, 7, D3DFMT_DXT1,
       D3DRTYPE_TEXTURE},
      {"DXT3", DdsHeader(Dxt("DXT3", 8, 8)) + Zeros(64), D3D_OK, 8, 8, 1, 1, D3DFMT_DXT3, D3DRTYPE_TEXTURE},
      {"A8R8G8B8", DdsHeader(Argb(3, 5)) + Zeros(60), D3D_OK, 3, 5, 1, 1, D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE},
      {"X8R8G8B8", DdsHeader(x8) + Zeros(64), D3D_OK, 4, 4, 1, 1, D3DFMT_X8R8G8B8, D3DRTYPE_TEXTURE},
      {"R5G6B5", DdsHeader(r565) + Zeros(32), D3D_OK, 4, 4, 1, 1, D3DFMT_R5G6B5, D3DRTYPE_TEXTURE},
      {"L8", DdsHeader(lum) + Zeros(16), D3D_OK, 4, 4, 1, 1, D3DFMT_L8, D3DRTYPE_TEXTURE},
      {"A8", DdsHeader(alpha) + Zeros(16), D3D_OK, 4, 4, 1, 1, D3DFMT_A8, D3DRTYPE_TEXTURE},
      {"V8U8", DdsHeader(dudv) + Zeros(32), D3D_OK, 4, 4, 1, 1, D3DFMT_V8U8, D3DRTYPE_TEXTURE},
      {"float by number", DdsHeader(half) + Zeros(128), D3D_OK, 4, 4, 1, 1, D3DFMT_A16B16G16R16F, D3DRTYPE_TEXTURE},
      {"cube", DdsHeader(cube) + Zeros(6 * (64 + 16 + 16 + 16)), D3D_OK, 8, 8, 1, 4, D3DFMT_DXT5,
       D3DRTYPE_CUBETEXTURE},
      {"volume", DdsHeader(volume) + Zeros(4 * 64 + 2 * 16 + 4), D3D_OK, 4, 4, 4, 3, D3DFMT_A8R8G8B8,
       D3DRTYPE_VOLUMETEXTURE},
      {"mip count beyond the chain", DdsHeader(manyMips) + Zeros(24), D3D_OK, 4, 4, 1, 3, D3DFMT_DXT1,
       D3DRTYPE_TEXTURE},
  };
  for (const InfoCase& c : cases) {
    // Starting from zero for each case keeps values of the previous case from satisfying the
    // checks below.
    D3DXIMAGE_INFO info{};
    HRESULT hr = D3DXGetImageInfoFromFileInMemory(c.file.data(), UINT(c.file.size()), &info);
    ASSERT_EQ(hr, c.result) << c.name;
    EXPECT_EQ(info.Width, c.width) << c.name;
    EXPECT_EQ(info.Height, c.height) << c.name;
    EXPECT_EQ(info.Depth, c.depth) << c.name;
    EXPECT_EQ(info.MipLevels, c.levels) << c.name;
    EXPECT_EQ(info.Format, c.format) << c.name;
    EXPECT_EQ(info.ResourceType, c.type) << c.name;
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS) << c.name;
  }
}

// Carries no expected result, because both tests that use it demand D3DXERR_INVALIDDATA for every
// entry.
struct BadCase {
  const char* name;
  std::string file;
};

TEST(TextureDds, CorruptHeadersAndShortDataAreInvalidData) {
  DdsLayout wrongSize = Argb(4, 4);
  wrongSize.headerSize = 100;
  DdsLayout zeroWidth = Argb(0, 4);
  // 70000 x 70000 texels of 4 bytes are 19.6 billion bytes, more than a 32-bit size can hold.
  DdsLayout huge = Argb(70000, 70000);
  DdsLayout giant = Dxt("DXT1", 16384, 16384, 15);
  DdsLayout dx10 = Dxt("DX10", 4, 4);
  DdsLayout unknown = Dxt("ABCD", 4, 4);
  // The case supplies all the bytes such a picture would need, 16 indices and 1024 bytes of
  // palette, so a lack of data cannot be the reason for the refusal.
  DdsLayout palette = Argb(4, 4);
  palette.pfFlags = 0x20;
  palette.bits = 8;
  DdsLayout oddMasks = Argb(4, 4);
  oddMasks.r = 0x0F0F0F0F;
  DdsLayout partialCube = Dxt("DXT1", 4, 4);
  // The file holds exactly two faces of 8 bytes, matching its flags. It is still refused, because
  // a cube map has to bring all six faces.
  partialCube.caps2 = 0x200 | 0x400 | 0x800;
  DdsLayout deepVolume = Argb(4, 4);
  deepVolume.depth = 100000;
  deepVolume.caps2 = CAPS2_VOLUME;
  // The five levels need 128+32+8+8+8 = 184 bytes and the case supplies 183, so only the last
  // level is incomplete. Checking level 0 alone would let this file through.
  DdsLayout shortChain = Dxt("DXT1", 16, 16, 5);
  const BadCase cases[] = {
      {"magic only", "DDS "},
      {"header cut", DdsHeader(Argb(4, 4)).substr(0, 100)},
      {"wrong header size", DdsHeader(wrongSize) + Zeros(64)},
      {"zero width", DdsHeader(zeroWidth) + Zeros(64)},
      {"absurd size", DdsHeader(huge) + Zeros(64)},
      {"level 0 present, chain missing", DdsHeader(giant) + Zeros(64)},
      {"extended header", DdsHeader(dx10) + Zeros(64)},
      {"unknown four-character code", DdsHeader(unknown) + Zeros(64)},
      {"palette", DdsHeader(palette) + Zeros(16 + 1024)},
      {"unknown masks", DdsHeader(oddMasks) + Zeros(64)},
      {"cube with two faces", DdsHeader(partialCube) + Zeros(16)},
      {"absurd depth", DdsHeader(deepVolume) + Zeros(64)},
      {"one byte short", DdsHeader(Argb(4, 4)) + Zeros(63)},
      {"mip chain one block short", DdsHeader(shortChain) + Zeros(128 + 32 + 8 + 8 + 8 - 1)},
  };
  NullDevice device;
  ASSERT_NE(device.get(), nullptr);
  for (const BadCase& c : cases) {
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(c.file.data(), UINT(c.file.size()), &info), D3DXERR_INVALIDDATA)
        << c.name;
    // The pointer starts as a non-null dummy, so the check below proves that a failed creation
    // sets it to null and does not merely leave it alone.
    IDirect3DTexture9* tex = reinterpret_cast<IDirect3DTexture9*>(0x1);
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device.get(), c.file.data(), UINT(c.file.size()), &tex),
              D3DXERR_INVALIDDATA)
        << c.name;
    EXPECT_EQ(tex, nullptr) << c.name;
  }
}

// Bad arguments have their own result code, separate from the one for bad file contents. The
// single byte "x" is no picture either, but with a null info pointer or a null device the argument
// error has to win.
TEST(TextureDds, NullAndEmptyDataAreInvalidCalls) {
  D3DXIMAGE_INFO info{};
  EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(nullptr, 10, &info), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXGetImageInfoFromFileInMemory("x", 0, &info), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXGetImageInfoFromFileInMemory("x", 1, nullptr), D3DERR_INVALIDCALL);
  IDirect3DTexture9* tex = nullptr;
  EXPECT_EQ(D3DXCreateTextureFromFileInMemory(nullptr, "x", 1, &tex), D3DERR_INVALIDCALL);
}

// ---------------------------------------------------------------------------
// Pictures through stb_image.

std::vector<uint8_t> Rgba2x2() {
  // Red, green at half alpha, blue, and white with zero alpha, in row order. Four distinct corners
  // expose swapped channels and flipped rows, and the varied alpha shows whether it is carried
  // through.
  return {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0};
}

struct PictureCase {
  const char* name;
  Kind kind;
  // Channels per pixel, 3 or 4. It decides which bytes go into the file and whether the test
  // expects the stored alpha or 255.
  int comp;
  D3DXIMAGE_FILEFORMAT fileFormat;
  D3DFORMAT format;
  // False for JPG, whose lossy compression changes the pixel values.
  bool exact;
};

TEST(TexturePictures, PicturesDecodeToTheirPixels) {
  const PictureCase cases[] = {
      {"png rgba", Kind::Png, 4, D3DXIFF_PNG, D3DFMT_A8R8G8B8, true},
      {"png rgb", Kind::Png, 3, D3DXIFF_PNG, D3DFMT_X8R8G8B8, true},
      {"bmp rgb", Kind::Bmp, 3, D3DXIFF_BMP, D3DFMT_X8R8G8B8, true},
      {"tga rgba", Kind::Tga, 4, D3DXIFF_TGA, D3DFMT_A8R8G8B8, true},
      {"tga run-length", Kind::TgaRle, 4, D3DXIFF_TGA, D3DFMT_A8R8G8B8, true},
      {"jpg", Kind::Jpg, 3, D3DXIFF_JPG, D3DFMT_X8R8G8B8, false},
  };
  const std::vector<uint8_t> rgba = Rgba2x2();
  for (const PictureCase& c : cases) {
    std::vector<uint8_t> px;
    for (size_t i = 0; i < 4; ++i)
      for (int k = 0; k < c.comp; ++k) px.push_back(rgba[4 * i + k]);
    std::string file = PictureFile(c.kind, 2, 2, c.comp, px);
    d3dx_tex::ImageFile image;
    ASSERT_EQ(d3dx_tex::ReadImageFile(file.data(), file.size(), false, &image), D3D_OK) << c.name;
    EXPECT_EQ(image.info.ImageFileFormat, c.fileFormat) << c.name;
    EXPECT_EQ(image.info.Format, c.format) << c.name;
    EXPECT_EQ(image.info.Width, 2u);
    ASSERT_EQ(image.surfaces.size(), 1u);
    d3dx_tex::Picture pic;
    ASSERT_TRUE(d3dx_tex::DecodeFileSurface(image, image.surfaces[0], &pic));
    for (int i = 0; i < 4; ++i) {
      D3DCOLOR got = d3dx_tex::ToArgb(pic.pixels[i]);
      // With four channels texel 1 is expected as 0x8000FF00; with three its alpha is replaced by
      // 255, giving 0xFF00FF00.
      D3DCOLOR want = (uint32_t(c.comp == 4 ? rgba[4 * i + 3] : 255) << 24) | (uint32_t(rgba[4 * i]) << 16) |
                      (uint32_t(rgba[4 * i + 1]) << 8) | rgba[4 * i + 2];
      if (c.exact) {
        EXPECT_EQ(got, want) << c.name << " texel " << i;
      } else {
        // Channels are compared one at a time, because a small error in one of them would make a
        // huge difference in the packed value.
        for (int sh = 0; sh < 32; sh += 8)
          EXPECT_NEAR(int((got >> sh) & 0xFF), int((want >> sh) & 0xFF), 40) << c.name << " texel " << i;
      }
    }
  }
}

// An uncompressed BMP (40-byte info header) of `rows`, listed top row first
// as 0x00RRGGBB, written top-down (negative height) or bottom-up.
std::string PlainBmp(const std::vector<std::vector<uint32_t>>& rows, uint16_t bpp, bool topDown) {
  const uint32_t w = uint32_t(rows[0].size()), h = uint32_t(rows.size());
  // Rows are padded to a multiple of 4 bytes. Three pixels at 24 bits are 72 bits, which rounds up
  // to 12 bytes: 9 of pixels and 3 of padding. All rows must be as long as the first one.
  const uint32_t stride = ((w * bpp + 31) / 32) * 4;
  std::string f = "BM";
  // The pixels start at 54, after the 14-byte file header and the 40-byte info header.
  Put32(&f, 54 + stride * h);
  Put32(&f, 0);
  Put32(&f, 54);
  Put32(&f, 40);
  Put32(&f, w);
  // A negative height marks the top-down order. It is stored in two's complement, so a height of 3
  // becomes 0xFFFFFFFD.
  Put32(&f, topDown ? uint32_t(-int32_t(h)) : h);
  Put16(&f, 1);
  Put16(&f, bpp);
  Put32(&f, 0);
  Put32(&f, stride * h);
  Put32(&f, 2835);
  Put32(&f, 2835);
  Put32(&f, 0);
  Put32(&f, 0);
  for (uint32_t i = 0; i < h; ++i) {
    // A bottom-up file begins with the last picture row, so for three rows the source indices run
    // 2, 1, 0.
    const std::vector<uint32_t>& row = rows[topDown ? i : h - 1 - i];
    std::string line;
    for (uint32_t c : row) {
      // Pixels are stored blue first, then green, then red.
      line += char(c & 0xFF);
      line += char((c >> 8) & 0xFF);
      line += char((c >> 16) & 0xFF);
      if (bpp == 32) line += char(0);
    }
    line.resize(stride, '\0');
    f += line;
  }
  return f;
}

TEST(TexturePictures, TopDownBmpReadsTheRightWayUp) {
  const std::vector<std::vector<uint32_t>> rows = {
      {0xFF0000, 0x00FF00, 0x0000FF}, {0x123456, 0xFFFFFF, 0x000000}, {0x808080, 0xABCDEF, 0x102030}};
  for (uint16_t bpp : {uint16_t(24), uint16_t(32)}) {
    for (bool topDown : {true, false}) {
      SCOPED_TRACE(std::to_string(bpp) + (topDown ? " top-down" : " bottom-up"));
      const std::string file = PlainBmp(rows, bpp, topDown);
      D3DXIMAGE_INFO info{};
      ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), UINT(file.size()), &info), D3D_OK);
      EXPECT_EQ(info.Width, 3u);
      EXPECT_EQ(info.Height, 3u);
      std::vector<uint8_t> copy(file.begin(), file.end());
      d3dx_tex::ImageFile image;
      ASSERT_EQ(d3dx_tex::ReadImageFile(copy.data(), copy.size(), false, &image), D3D_OK);
      ASSERT_EQ(image.surfaces.size(), 1u);
      d3dx_tex::Picture pic;
      ASSERT_TRUE(d3dx_tex::DecodeFileSurface(image, image.surfaces[0], &pic));
      // The order of the rows in the file must not show in the result: y = 0 is the top row for
      // both layouts. Alpha is masked out of the comparison, as the 32-bit files store zero in
      // their fourth byte.
      for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 3; ++x)
          EXPECT_EQ(d3dx_tex::ToArgb(pic.at(x, y)) & 0xFFFFFFu, rows[y][x]) << x << "," << y;
      // Cut short, a top-down file fails like any other.
      std::vector<uint8_t> cut(file.begin(), file.end() - 4);
      d3dx_tex::ImageFile cutImage;
      EXPECT_EQ(d3dx_tex::ReadImageFile(cut.data(), cut.size(), false, &cutImage), D3DXERR_INVALIDDATA);
    }
  }
}

// Every prefix of each kind of file is read without going past its end;
// the prefixes that lack pixel data fail.
TEST(TexturePictures, EveryTruncationFailsCleanly) {
  std::vector<uint8_t> px(8 * 8 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7);
  struct File {
    const char* name;
    std::string bytes;
    // False for PNG and JPG, where the result of a cut file is left open. For those two the loop
    // only exercises the reader on every shortened length.
    bool mustFailWhenCut;
  };
  const File files[] = {
      {"dds", DdsHeader(Argb(8, 8, 4)) + Zeros(256 + 64 + 16 + 4), true},
      {"dxt", SolidDxt1Dds(8, 8, 4, 0x1234), true},
      {"bmp", PictureFile(Kind::Bmp, 8, 8, 3, std::vector<uint8_t>(px.begin(), px.begin() + 192)), true},
      {"tga", PictureFile(Kind::Tga, 8, 8, 4, px), true},
      {"png", PictureFile(Kind::Png, 8, 8, 4, px), false},
      {"jpg", PictureFile(Kind::Jpg, 8, 8, 3, std::vector<uint8_t>(px.begin(), px.begin() + 192)), false},
  };
  for (const File& f : files) {
    D3DXIMAGE_INFO info{};
    // The whole file has to be readable first; otherwise the failures of its shortened copies
    // would prove nothing.
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(f.bytes.data(), UINT(f.bytes.size()), &info), D3D_OK) << f.name;
    for (size_t n = 1; n < f.bytes.size(); ++n) {
      // A copy of exactly n bytes, so that any read past it is caught.
      std::vector<uint8_t> cut(f.bytes.begin(), f.bytes.begin() + long(n));
      d3dx_tex::ImageFile image;
      HRESULT hr = d3dx_tex::ReadImageFile(cut.data(), cut.size(), false, &image);
      if (f.mustFailWhenCut) {
        EXPECT_EQ(hr, D3DXERR_INVALIDDATA) << f.name << " cut to " << n;
      }
    }
  }
}

TEST(TexturePictures, OtherKindsAndNoiseAreInvalidData) {
  const BadCase cases[] = {
      {"gif", "GIF89a\x02\x00\x02\x00\x00\x00\x00;"},
      {"psd", "8BPS\x00\x01\x00\x00\x00\x00\x00\x00"},
      {"noise", "\x13\x37\x42\x99\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10"},
      {"text", "This is not a picture at all, just words."},
      {"bmp header only", "BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00"},
  };
  for (const BadCase& c : cases) {
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(c.file.data(), UINT(c.file.size()), &info), D3DXERR_INVALIDDATA)
        << c.name;
  }
}

TEST(TexturePictures, OversizedPictureHeadersAreRejectedBeforeDecoding) {
  // A BMP header announcing 20000 x 20000 pixels with no pixel data.
  std::string bmp = "BM";
  Put32(&bmp, 54);
  Put32(&bmp, 0);
  Put32(&bmp, 54);
  Put32(&bmp, 40);
  // At 24 bits per pixel this size would need 1.2 billion bytes, while the file ends right after
  // its 54 bytes of headers.
  Put32(&bmp, 20000);
  Put32(&bmp, 20000);
  Put16(&bmp, 1);
  Put16(&bmp, 24);
  for (int i = 0; i < 6; ++i) Put32(&bmp, 0);
  d3dx_tex::ImageFile image;
  EXPECT_EQ(d3dx_tex::ReadImageFile(bmp.data(), bmp.size(), false, &image), D3DXERR_INVALIDDATA);
}

}  // namespace

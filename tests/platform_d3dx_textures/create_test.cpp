// Textures made from files on the null device: sizes, levels and formats as
// the creators' arguments ask, the file's own levels copied, missing levels
// filtered, colour keys, cube and volume textures, mip filtering, surface
// loads, normal maps, saving, the disk creators and the package creators.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TextureFiles.h"
#include "base/log/LogMgr.h"
#include "device/FileSystemTextures.h"
#include "platform/d3dx/d3dx_tex.h"
#include "platform/d3dx/d3dx_tex_pixels.h"

using namespace texfiles;

namespace {

// Fixture shared by the tests below. GoogleTest builds a new fixture object for each test, so each
// one starts with its own NullDevice and no textures from a test before it.
class TextureCreate : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the bodies use device.get()
  // without checking it again.
  void SetUp() override { ASSERT_NE(device.get(), nullptr); }
  NullDevice device;
};

// Description of one mip level. The struct is zeroed first, so if the call fills nothing in,
// callers see zero sizes and format 0 instead of stack garbage.
D3DSURFACE_DESC LevelDesc(IDirect3DTexture9* t, UINT level) {
  D3DSURFACE_DESC d{};
  t->GetLevelDesc(level, &d);
  return d;
}

// The 32-bit texels of one level of an A8R8G8B8 / X8R8G8B8 texture.
std::vector<uint32_t> Texels(IDirect3DTexture9* t, UINT level) {
  D3DSURFACE_DESC d = LevelDesc(t, level);
  std::vector<uint32_t> out;
  D3DLOCKED_RECT lr{};
  // A failed lock returns an empty vector, which cannot equal a non-empty expected list, so such a
  // comparison fails instead of reading through a null pointer.
  if (FAILED(t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY))) return out;
  for (UINT y = 0; y < d.Height; ++y) {
    // Rows are found through Pitch, not Width * 4, because the driver may pad them. The result is
    // packed without padding: texel (x, y) sits at index y * Width + x.
    const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch);
    for (UINT x = 0; x < d.Width; ++x) {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      out.push_back(v);
    }
  }
  t->UnlockRect(level);
  return out;
}

// The first bytes of a level exactly as stored, read in one piece from the start of the lock. The
// pitch is not consulted, so the count must stay within one row or cover rows that lie back to
// back, such as the two 16-byte block rows of an 8x8 DXT1 level.
std::string LevelBytes(IDirect3DTexture9* t, UINT level, size_t bytes) {
  D3DLOCKED_RECT lr{};
  if (FAILED(t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY))) return {};
  std::string s(static_cast<const char*>(lr.pBits), bytes);
  t->UnlockRect(level);
  return s;
}

// Loads a file image through the long form of the creator; the defaults stand for default filters,
// no colour key and the managed pool, which can be locked for reading. A failure is recorded but
// does not stop the test, so callers assert on the pointer before using it. The caller owns the
// returned reference and must Release it.
IDirect3DTexture9* Create(IDirect3DDevice9* dev, const std::string& file, UINT w, UINT h, UINT levels,
                          D3DFORMAT format, DWORD filter = D3DX_DEFAULT, DWORD mipFilter = D3DX_DEFAULT,
                          D3DCOLOR key = 0, D3DPOOL pool = D3DPOOL_MANAGED, DWORD usage = 0) {
  IDirect3DTexture9* t = nullptr;
  HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(dev, file.data(), UINT(file.size()), w, h, levels, usage, format,
                                                   pool, filter, mipFilter, key, nullptr, nullptr, &t);
  EXPECT_EQ(hr, D3D_OK);
  return t;
}

// Top row black and white, bottom row opaque red and blue with alpha 0x80. The four texels differ,
// so swapped rows, columns or channels show up, and the last one shows whether alpha survives.
const std::vector<uint32_t> k2x2 = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0x800000FF};

TEST_F(TextureCreate, SameSizeAndFormatCopiesTheFileLevels) {
  std::string file = DdsHeader(Argb(2, 2)) + ArgbBytes(k2x2);
  // D3DFMT_UNKNOWN takes the format from the file. 2x2 is already a power of two, so D3DX_DEFAULT
  // does not resize and the texels must come back unchanged.
  IDirect3DTexture9* t = Create(device.get(), file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetLevelCount(), 1u);
  EXPECT_EQ(LevelDesc(t, 0).Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(Texels(t, 0), k2x2);
  t->Release();

  // DXT blocks go over byte for byte, level by level.
  std::string dxt = SolidDxt1Dds(8, 8, 4, 0x07E0);
  t = Create(device.get(), dxt, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_FROM_FILE, D3DFMT_UNKNOWN);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetLevelCount(), 4u);
  EXPECT_EQ(LevelDesc(t, 0).Format, D3DFMT_DXT1);
  // An 8x8 DXT1 level is four blocks of 8 bytes, 32 in total, and follows the 128-byte DDS header
  // (4 bytes of magic and 124 of header).
  EXPECT_EQ(LevelBytes(t, 0, 32), dxt.substr(128, 32));
  // Level 3 is 1x1 but still takes a whole 8-byte block. Before it lie 32 bytes for 8x8, 8 for 4x4
  // and 8 for 2x2, hence the offset 128 + 32 + 8 + 8.
  EXPECT_EQ(LevelBytes(t, 3, 8), dxt.substr(128 + 32 + 8 + 8, 8));
  t->Release();
}

TEST_F(TextureCreate, MissingLevelsAreFilteredFromTheLevelAbove) {
  // Left half black, right half white: each lower level averages to grey.
  std::vector<uint32_t> px;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) px.push_back(x < 2 ? 0xFF000000 : 0xFFFFFFFF);
  std::string file = DdsHeader(Argb(4, 4)) + ArgbBytes(px);
  // A level count of 0 asks for the full chain. The file holds just the 4x4 level, so 2x2 and 1x1
  // must be computed.
  IDirect3DTexture9* t = Create(device.get(), file, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->GetLevelCount(), 3u);
  // Each texel here averages a 2x2 square that lies wholly in the black or the white half, so no
  // grey appears yet.
  EXPECT_EQ(Texels(t, 1), (std::vector<uint32_t>{0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}));
  // Two black and two white texels average to 127.5, which rounds up to 0x80; alpha stays 0xFF.
  EXPECT_EQ(Texels(t, 2), (std::vector<uint32_t>{0xFF808080}));
  t->Release();
}

// One row of the table below: the size of the file, the size and level count asked for, and the
// size and level count expected. The rows are initialised by position, so a new field in the
// middle would shift the values after it.
struct SizeCase {
  const char* name;
  UINT fileW, fileH, askW, askH, levels;
  UINT wantW, wantH, wantLevels;
};

TEST_F(TextureCreate, SizesAndLevelsFollowTheArguments) {
  // Defaults round each side up on its own, so 3x5 becomes 4x8. A full chain runs until both sides
  // are 1: 16x4 gives 16x4, 8x2, 4x1, 2x1 and 1x1, five levels. Asking for 10 levels of a 4x4
  // picture is cut to the three that exist.
  const SizeCase cases[] = {
      {"default rounds up to powers of two", 3, 5, D3DX_DEFAULT, D3DX_DEFAULT, 1, 4, 8, 1},
      {"zero is the default", 3, 5, 0, 0, 1, 4, 8, 1},
      {"non-power-of-two keeps the size", 3, 5, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 3, 5, 1},
      {"explicit size scales", 8, 8, 2, 2, 0, 2, 2, 2},
      {"full chain", 16, 4, D3DX_DEFAULT, D3DX_DEFAULT, 0, 16, 4, 5},
      {"more levels than the chain", 4, 4, D3DX_DEFAULT, D3DX_DEFAULT, 10, 4, 4, 3},
      {"from file", 4, 4, D3DX_FROM_FILE, D3DX_FROM_FILE, D3DX_FROM_FILE, 4, 4, 1},
  };
  for (const SizeCase& c : cases) {
    std::string file = SolidArgbDds(c.fileW, c.fileH, 0xFF336699);
    IDirect3DTexture9* t = Create(device.get(), file, c.askW, c.askH, c.levels, D3DFMT_UNKNOWN);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(LevelDesc(t, 0).Width, c.wantW) << c.name;
    EXPECT_EQ(LevelDesc(t, 0).Height, c.wantH) << c.name;
    EXPECT_EQ(t->GetLevelCount(), c.wantLevels) << c.name;
    // The file is one solid colour, so scaling with whichever filter must give that same colour
    // back; the check holds for the resized cases as well as the copied ones.
    for (uint32_t v : Texels(t, 0)) EXPECT_EQ(v, 0xFF336699u) << c.name;
    t->Release();
  }
}

TEST_F(TextureCreate, FormatsAreConvertedAndKeyedTexelsCleared) {
  std::string file = DdsHeader(Argb(2, 2)) + ArgbBytes(k2x2);
  IDirect3DTexture9* t = Create(device.get(), file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_R5G6B5);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(LevelDesc(t, 0).Format, D3DFMT_R5G6B5);
  // Four bytes are the top row of the 2x2 level: black as 0x0000, white as 0xFFFF. The string
  // needs its explicit length, since it begins with zero bytes that would otherwise end it.
  EXPECT_EQ(LevelBytes(t, 0, 4), std::string("\x00\x00\xFF\xFF", 4));
  t->Release();

  // The key is compared with alpha included: 0xFFFF0000 matches the opaque red texel, which turns
  // into transparent black. The other three keep their values, the half-transparent blue among
  // them.
  t = Create(device.get(), file, D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DFMT_A8R8G8B8, D3DX_DEFAULT, D3DX_DEFAULT,
             0xFFFF0000);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Texels(t, 0), (std::vector<uint32_t>{0xFF000000, 0xFFFFFFFF, 0x00000000, 0x800000FF}));
  t->Release();

  // A picture compressed on load decodes back to its colour.
  std::string red = SolidArgbDds(8, 8, 0xFFFF0000);
  t = Create(device.get(), red, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_DXT1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(LevelDesc(t, 0).Format, D3DFMT_DXT1);
  std::string blocks = LevelBytes(t, 0, 32);
  d3dx_tex::Picture back;
  // 16 is the pitch of one block row: two 4x4 blocks of 8 bytes across 8 texels. Pure red survives
  // the 5-6-5 end colours exactly, because 31 expands back to 255, so the comparison needs no
  // tolerance.
  ASSERT_TRUE(d3dx_tex::DecodeSurface(D3DFMT_DXT1, reinterpret_cast<const uint8_t*>(blocks.data()), 16, 8, 8,
                                      &back));
  for (const auto& c : back.pixels) EXPECT_EQ(d3dx_tex::ToArgb(c), 0xFFFF0000u);
  t->Release();
}

TEST_F(TextureCreate, SkippedFileLevelsAndDefaultPool) {
  // Three levels of 16, 4 and 1 texels, each in its own grey, so a texel's colour tells which file
  // level it came from.
  std::string file = DdsHeader(Argb(4, 4, 3)) + ArgbBytes(std::vector<uint32_t>(16, 0xFF111111)) +
                     ArgbBytes(std::vector<uint32_t>(4, 0xFF222222)) + ArgbBytes({0xFF333333});
  // The skip count travels in the mip filter argument. Skipping one level makes the file's 2x2
  // level the new top, and D3DX_FROM_FILE then gives the two levels left, 2x2 and 1x1.
  IDirect3DTexture9* t = Create(device.get(), file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_FROM_FILE, D3DFMT_UNKNOWN,
                                D3DX_DEFAULT, D3DX_SKIP_DDS_MIP_LEVELS(1, D3DX_FILTER_BOX));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(LevelDesc(t, 0).Width, 2u);
  EXPECT_EQ(t->GetLevelCount(), 2u);
  EXPECT_EQ(Texels(t, 1), (std::vector<uint32_t>{0xFF333333}));
  t->Release();

  // A default-pool target is filled through a system-memory copy.
  IDirect3DTexture9* rt = Create(device.get(), SolidArgbDds(4, 4, 0xFF00FF00), D3DX_DEFAULT, D3DX_DEFAULT, 1,
                                 D3DFMT_A8R8G8B8, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DPOOL_DEFAULT,
                                 D3DUSAGE_RENDERTARGET);
  ASSERT_NE(rt, nullptr);
  // The texels are not read back: a default-pool render target texture cannot be locked.
  EXPECT_EQ(LevelDesc(rt, 0).Pool, D3DPOOL_DEFAULT);
  rt->Release();
}

TEST_F(TextureCreate, CubeFacesComeFromTheFileOrRepeatAPicture) {
  DdsLayout layout = Argb(2, 2);
  layout.caps2 = CAPS2_CUBE_ALL;
  std::string file = DdsHeader(layout);
  // The faces follow the header in the order +X, -X, +Y, -Y, +Z, -Z, the same as D3DCUBEMAP_FACES
  // 0 to 5. Face f gets the grey f * 0x111111, so face 2 is 0xFF222222 and a face in the wrong
  // place is noticed.
  for (uint32_t f = 0; f < 6; ++f) file += ArgbBytes(std::vector<uint32_t>(4, 0xFF000000 | (f * 0x111111)));
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(device.get(), file.data(), UINT(file.size()), D3DX_DEFAULT, 1, 0,
                                                    D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                    nullptr, nullptr, &cube),
            D3D_OK);
  ASSERT_NE(cube, nullptr);
  for (uint32_t f = 0; f < 6; ++f) {
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(f), 0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t v;
    std::memcpy(&v, lr.pBits, 4);
    EXPECT_EQ(v, 0xFF000000 | (f * 0x111111)) << "face " << f;
    cube->UnlockRect(D3DCUBEMAP_FACES(f), 0);
  }
  cube->Release();

  // A plain picture has no faces of its own. The bytes are all 200, so the first byte is the same
  // in whatever order the channels are stored.
  std::string png = PictureFile(Kind::Png, 2, 2, 4, std::vector<uint8_t>(16, 200));
  ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemory(device.get(), png.data(), UINT(png.size()), &cube), D3D_OK);
  D3DLOCKED_RECT lr{};
  // Negative Z is the last face, so finding the picture there shows that the copying goes beyond
  // the first face.
  ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<const uint8_t*>(lr.pBits)[0], 200);
  cube->UnlockRect(D3DCUBEMAP_FACE_NEGATIVE_Z, 0);
  cube->Release();
}

TEST_F(TextureCreate, VolumeSlicesComeFromTheFile) {
  DdsLayout layout = Argb(2, 2);
  // Two slices, blue then red, stored one after the other behind the header.
  layout.depth = 2;
  layout.caps2 = CAPS2_VOLUME;
  std::string file = DdsHeader(layout) + ArgbBytes(std::vector<uint32_t>(4, 0xFF0000FF)) +
                     ArgbBytes(std::vector<uint32_t>(4, 0xFFFF0000));
  IDirect3DVolumeTexture9* vol = nullptr;
  ASSERT_EQ(D3DXCreateVolumeTextureFromFileInMemory(device.get(), file.data(), UINT(file.size()), &vol), D3D_OK);
  ASSERT_NE(vol, nullptr);
  ASSERT_EQ(vol->GetLevelCount(), 2u);
  D3DLOCKED_BOX lb{};
  ASSERT_EQ(vol->LockBox(0, &lb, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint32_t first, second;
  std::memcpy(&first, lb.pBits, 4);
  // The second slice starts SlicePitch bytes after the first; that step is taken from the lock
  // because slices may be padded.
  std::memcpy(&second, static_cast<const uint8_t*>(lb.pBits) + lb.SlicePitch, 4);
  vol->UnlockBox(0);
  EXPECT_EQ(first, 0xFF0000FFu);
  EXPECT_EQ(second, 0xFFFF0000u);
  // The file has no second level, so this 1x1x1 one is filtered, and depth is halved along with
  // width and height. Blue and red each average 0 and 255 to 0x80.
  ASSERT_EQ(vol->LockBox(1, &lb, nullptr, D3DLOCK_READONLY), D3D_OK);
  std::memcpy(&first, lb.pBits, 4);
  vol->UnlockBox(1);
  EXPECT_EQ(first, 0xFF800080u);  // the two slices averaged
  vol->Release();
}

TEST_F(TextureCreate, FilterTextureRebuildsTheChain) {
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(device.get()->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // A checkerboard: each 2x2 square holds two white and two black texels, so level 1 is an
      // even 0x80 grey and level 2 averages that grey to itself.
      uint32_t v = (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000;
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + 4 * x, &v, 4);
    }
  t->UnlockRect(0);
  ASSERT_EQ(D3DXFilterTexture(t, nullptr, 0, D3DX_DEFAULT), D3D_OK);
  EXPECT_EQ(Texels(t, 1), std::vector<uint32_t>(4, 0xFF808080));
  EXPECT_EQ(Texels(t, 2), std::vector<uint32_t>(1, 0xFF808080));
  // The chain of a 4x4 texture ends at level 2, so source level 5 does not exist and the call is
  // refused.
  EXPECT_EQ(D3DXFilterTexture(t, nullptr, 5, D3DX_DEFAULT), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXFilterTexture(nullptr, nullptr, 0, D3DX_DEFAULT), D3DERR_INVALIDCALL);
  t->Release();
}

TEST_F(TextureCreate, SurfaceLoadsConvertScaleAndFillRectangles) {
  IDirect3DSurface9* dst = nullptr;
  ASSERT_EQ(device.get()->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &dst, nullptr),
            D3D_OK);
  // 2x2 R5G6B5 white into the right half, point-scaled to 2x4.
  const uint16_t white[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  // Rectangles are left, top, right, bottom with the right and bottom edges outside, so half
  // covers columns 2 and 3 of all four rows. The source pitch passed below is 4 bytes: two 16-bit
  // texels.
  RECT src{0, 0, 2, 2}, half{2, 0, 4, 4};
  ASSERT_EQ(D3DXLoadSurfaceFromMemory(dst, nullptr, &half, white, D3DFMT_R5G6B5, 4, nullptr, &src,
                                      D3DX_FILTER_POINT, 0),
            D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(dst->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      uint32_t v;
      std::memcpy(&v, static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch + 4 * x, 4);
      // The top byte of X8R8G8B8 carries no meaning and is masked off. The left half must still
      // hold the zeros the surface began with, which shows that nothing was written outside the
      // rectangle.
      EXPECT_EQ(v & 0xFFFFFF, x >= 2 ? 0xFFFFFFu : 0u) << x << "," << y;
    }
  dst->UnlockRect();

  IDirect3DSurface9* small = nullptr;
  ASSERT_EQ(device.get()->CreateOffscreenPlainSurface(1, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr),
            D3D_OK);
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(small, nullptr, nullptr, dst, nullptr, nullptr, D3DX_FILTER_BOX, 0), D3D_OK);
  ASSERT_EQ(small->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  uint32_t v;
  std::memcpy(&v, lr.pBits, 4);
  // Eight black and eight white texels average to 0x80. The source has no alpha channel, so it
  // reads as opaque and the result gets alpha 0xFF.
  EXPECT_EQ(v, 0xFF808080u);
  small->UnlockRect();

  // The right and bottom edges at 9 lie outside the 4x4 surface. The call must fail rather than
  // clip the rectangle.
  RECT outside{2, 2, 9, 9};
  EXPECT_EQ(D3DXLoadSurfaceFromMemory(dst, nullptr, &outside, white, D3DFMT_R5G6B5, 4, nullptr, &src,
                                      D3DX_DEFAULT, 0),
            D3DERR_INVALIDCALL);
  // Raw memory has no size of its own, so a source rectangle is required here, unlike in the load
  // from a surface above.
  EXPECT_EQ(D3DXLoadSurfaceFromMemory(dst, nullptr, nullptr, white, D3DFMT_R5G6B5, 4, nullptr, nullptr,
                                      D3DX_DEFAULT, 0),
            D3DERR_INVALIDCALL);
  small->Release();
  dst->Release();
}

TEST_F(TextureCreate, NormalMapsFollowTheHeightSlope) {
  // Height rises to the right in the red channel: the normals lean left.
  std::vector<uint32_t> px;
  // Red climbs 0, 40, 80, 120 from left to right and is the same in each row, so there is a slope
  // along x and none along y.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) px.push_back(0xFF000000 | (uint32_t(x * 40) << 16));
  IDirect3DTexture9* height = Create(device.get(), DdsHeader(Argb(4, 4)) + ArgbBytes(px), D3DX_DEFAULT,
                                     D3DX_DEFAULT, 1, D3DFMT_X8R8G8B8);
  IDirect3DTexture9* flat = Create(device.get(), SolidArgbDds(4, 4, 0xFF808080), D3DX_DEFAULT, D3DX_DEFAULT, 1,
                                   D3DFMT_X8R8G8B8);
  IDirect3DTexture9* normal = nullptr;
  ASSERT_EQ(device.get()->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &normal, nullptr), D3D_OK);

  ASSERT_EQ(D3DXComputeNormalMap(normal, flat, nullptr, 0, D3DX_CHANNEL_RED, 2.0f), D3D_OK);
  // Without a slope the normal is (0, 0, 1). Components from -1 to 1 map to 0 to 255, so 0 becomes
  // 0x80 and 1 becomes 0xFF.
  for (uint32_t v : Texels(normal, 0)) EXPECT_EQ(v & 0xFFFFFF, 0x8080FFu);

  ASSERT_EQ(D3DXComputeNormalMap(normal, height, nullptr, D3DX_NORMALMAP_MIRROR, D3DX_CHANNEL_RED, 2.0f), D3D_OK);
  std::vector<uint32_t> n = Texels(normal, 0);
  // Texel 1 lies in the top row, so its upper neighbour is beyond the edge and comes from
  // mirroring; the columns are constant, so that adds no slope along y. Comparisons with 0x80 test
  // the direction of the lean and not its exact size.
  uint32_t inner = n[1];  // x = 1: neighbours 0 and 80
  EXPECT_LT((inner >> 16) & 0xFF, 0x80u);   // x leans away from the rise
  EXPECT_EQ((inner >> 8) & 0xFF, 0x80u);    // no slope along y
  EXPECT_GT(inner & 0xFF, 0x80u);           // z stays positive
  height->Release();
  flat->Release();
  normal->Release();
}

TEST_F(TextureCreate, SavedTexturesAndSurfacesReadBack) {
  testfiles::TempDir dir;
  std::string dxt = SolidDxt1Dds(8, 8, 4, 0x001F);
  IDirect3DTexture9* t = Create(device.get(), dxt, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN);
  ASSERT_NE(t, nullptr);
  const std::string path = dir / "saved.dds";
  ASSERT_EQ(D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_DDS, t, nullptr), D3D_OK);
  std::string saved = testfiles::ReadFile(path);
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(saved.data(), UINT(saved.size()), &info), D3D_OK);
  EXPECT_EQ(info.Format, D3DFMT_DXT1);
  EXPECT_EQ(info.MipLevels, 4u);
  // Everything after the header must match the source file, so the four levels are written as the
  // same DXT blocks and are not decoded and compressed again.
  EXPECT_EQ(saved.substr(128), dxt.substr(128));
  // The same DXT1 texture is refused as a PNG; the saved DDS was read into memory before this
  // call, which uses the same path.
  EXPECT_EQ(D3DXSaveTextureToFileA(path.c_str(), D3DXIFF_PNG, t, nullptr), D3DERR_INVALIDCALL);
  t->Release();

  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(device.get()->CreateOffscreenPlainSurface(3, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr),
            D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // Red encodes the column and blue the row, so each of the six texels has its own value and a
      // flipped or shifted picture is caught.
      uint32_t v = 0xFF000000 | uint32_t(x * 80) << 16 | uint32_t(y * 200);
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + 4 * x, &v, 4);
    }
  s->UnlockRect();
  const std::string bmpPath = dir / "shot.bmp";
  ASSERT_EQ(D3DXSaveSurfaceToFileA(bmpPath.c_str(), D3DXIFF_BMP, s, nullptr, nullptr), D3D_OK);
  std::string bmp = testfiles::ReadFile(bmpPath);
  // The NONPOW2 defaults keep 3x2. Plain D3DX_DEFAULT would widen the picture to 4x2, and the
  // texels would no longer match one for one.
  IDirect3DTexture9* back = Create(device.get(), bmp, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1,
                                   D3DFMT_A8R8G8B8);
  ASSERT_NE(back, nullptr);
  std::vector<uint32_t> px = Texels(back, 0);
  ASSERT_EQ(px.size(), 6u);
  // Index 2 is column 2 of the top row: 2 * 80 = 160 = 0xA0 in red. Index 3 starts the second row:
  // 200 = 0xC8 in blue. Both also show that the top row comes first after the trip through the
  // file.
  EXPECT_EQ(px[2], 0xFFA00000u);
  EXPECT_EQ(px[3], 0xFF0000C8u);
  back->Release();
  s->Release();
}

TEST_F(TextureCreate, DiskCreatorsResolveNamesIgnoringCase) {
  GameFolder game;
  game.Write("Textures/Stone.DDS", SolidArgbDds(2, 2, 0xFF123456));
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileA(device.get(), "textures/stone.dds", &t), D3D_OK);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Texels(t, 0)[0], 0xFF123456u);
  t->Release();
  // t still holds the released pointer here, so the null check that follows shows that a failed
  // creator clears its output.
  EXPECT_EQ(D3DXCreateTextureFromFileA(device.get(), "textures/none.dds", &t), D3DERR_NOTFOUND);
  EXPECT_EQ(t, nullptr);
  IDirect3DVolumeTexture9* vol = nullptr;
  // A flat picture is accepted as a volume, and the upper-case folder name must resolve as well.
  EXPECT_EQ(D3DXCreateVolumeTextureFromFileA(device.get(), "TEXTURES/STONE.dds", &vol), D3D_OK);
  SafeRelease(vol);
}

// ---------------------------------------------------------------------------
// Through the package (the disk here: no package volumes in the folder).

TEST_F(TextureCreate, PackageCreatorsLogMissingFilesAndScaleFromTheImage) {
  GameFolder game;
  game.Write("textures/wide.dds", SolidDxt1Dds(512, 256, 0, 0xFFFF));
  D3DXIMAGE_INFO info{};
  IDirect3DTexture9* t = nullptr;
  // The last argument halves the size that many times: with 2, 512x256 becomes 128x64. The info
  // structure still reports the file's own width of 512.
  CreateTextureFromPackageScaled(nullptr, "textures/wide.dds", 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                 D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &t, 2);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(LevelDesc(t, 0).Width, 128u);
  EXPECT_EQ(LevelDesc(t, 0).Height, 64u);
  EXPECT_EQ(info.Width, 512u);
  t->Release();

  // The scaled creator is silent about a missing file and leaves the output alone.
  IDirect3DTexture9* untouched = reinterpret_cast<IDirect3DTexture9*>(0x10);
  CreateTextureFromPackageScaled(nullptr, "textures/none.dds", 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                 D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &untouched, 1);
  EXPECT_EQ(untouched, reinterpret_cast<IDirect3DTexture9*>(0x10));
  EXPECT_EQ(GameFolder::StartupLog(), "");

  // The same marker serves the opposite check: the unscaled and cube creators must overwrite it
  // with null when the file is missing.
  t = reinterpret_cast<IDirect3DTexture9*>(0x10);
  CreateTextureFromPackage(nullptr, "textures/none.dds", D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t);
  EXPECT_EQ(t, nullptr);
  IDirect3DCubeTexture9* cube = reinterpret_cast<IDirect3DCubeTexture9*>(0x10);
  CreateCubeTextureFromPackageFwd(nullptr, "textures/nocube.dds", D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &cube);
  EXPECT_EQ(cube, nullptr);
  // Each missing file leaves two lines, the message and then the name, in call order. The exact
  // comparison also shows that the scaled creator's miss added nothing.
  EXPECT_EQ(GameFolder::StartupLog(),
            "ResD3DXCreateTextureFromFileExA Failed\ntextures/none.dds\n"
            "ResD3DXCreateCubeTextureFromFileEx Failed\ntextures/nocube.dds\n");

  // The device argument is ignored: textures are made on the program's device.
  CreateTextureFromPackage(reinterpret_cast<IDirect3DDevice9*>(0x20), "textures/wide.dds", D3DX_DEFAULT,
                           D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                           nullptr, nullptr, &t);
  ASSERT_NE(t, nullptr);
  IDirect3DDevice9* owner = nullptr;
  t->GetDevice(&owner);
  EXPECT_EQ(owner, device.get());
  SafeRelease(owner);
  t->Release();
}

// A file that exists but does not decode: each package creator fails with
// a log row naming the file (the start-up log's lines are for missing files).
TEST_F(TextureCreate, PackageCreatorsLogFilesThatDoNotDecode) {
  GameFolder game;
  // The creators take no log argument, so this object has to exist before they are called. Its
  // rows go to a file in the game folder, apart from the start-up log.
  LogMgr log(game.path() + "/log.html");
  // A 64x64 DXT1 level needs 2048 bytes. Cutting the file at 200 keeps the whole 128-byte header
  // but just 72 bytes of blocks, so the header reads well and the data runs out.
  game.Write("textures/cut.dds", SolidDxt1Dds(64, 64, 0, 0xFFFF).substr(0, 200));
  game.Write("textures/noise.bmp", "BM this is no picture at all");
  game.Write("textures/flat.dds", SolidDxt1Dds(8, 8, 1, 0xF800));  // no cube faces
  IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(0x10);
  CreateTextureFromPackage(nullptr, "textures/cut.dds", D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t);
  EXPECT_EQ(t, nullptr);
  // Cleared by hand, because the scaled creator was seen above to leave its output alone for a
  // missing file.
  t = nullptr;
  CreateTextureFromPackageScaled(nullptr, "textures/noise.bmp", 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                 D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t, 1);
  EXPECT_EQ(t, nullptr);
  IDirect3DCubeTexture9* cube = nullptr;
  CreateCubeTextureFromPackage(nullptr, "textures/flat.dds", D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                               D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &cube);
  SafeRelease(cube);
  const std::string rows = testfiles::ReadFile(log.Path());
  // The rows are searched for the message with the file name in it, so the markup around it in the
  // log may change without breaking the test.
  for (const char* name : {"textures/cut.dds", "textures/noise.bmp"})
    EXPECT_NE(rows.find(std::string("texture file ") + name + " does not load"), std::string::npos)
        << name << "\n" << rows;
  EXPECT_EQ(GameFolder::StartupLog(), "");

  // A file that loads gives no row.
  const size_t before = rows.size();
  // The same flat.dds loads as an ordinary texture. The log file must keep its length, so success
  // writes nothing at all.
  CreateTextureFromPackage(nullptr, "textures/flat.dds", D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t);
  ASSERT_NE(t, nullptr);
  t->Release();
  EXPECT_EQ(testfiles::ReadFile(log.Path()).size(), before);
}

}  // namespace

// The four-tap filters of the fixed-function glow, measured on gl: half the
// saturated sum of the four cross samples, half the smooth sum of the four
// diagonal ones (the texture factor 0x80 halves), and the taps one texel
// apart around each pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "FrameTestDevice.h"
#include "device/FixedGlow.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"

namespace {

constexpr float kHalf = 128.0f / 255.0f;

class FixedGlowTaps : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(16, 16)) GTEST_SKIP() << GlTestDevice::kNoGL;
    saved[0] = ScreenWidth;
    saved[1] = ScreenHeight;
    saved[2] = CopyTexWidth;
    saved[3] = CopyTexHeight;
    ScreenWidth = ScreenHeight = 8.0f;  // the targets are the picture: s = t = 1
    CopyTexWidth = CopyTexHeight = 0.0f;
    ASSERT_EQ(gl.device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                       nullptr),
              D3D_OK);
  }
  void TearDown() override {
    SafeRelease(source);
    SafeRelease(target);
    if (gl.device) {
      ScreenWidth = saved[0];
      ScreenHeight = saved[1];
      CopyTexWidth = saved[2];
      CopyTexHeight = saved[3];
    }
    gl.Close();
  }
  void Source(const std::vector<uint32_t>& texels) {
    SafeRelease(source);
    ASSERT_EQ(gl.device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &source, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(source->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 8; ++y)
      std::copy_n(&texels[size_t(y) * 8], 8, reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch));
    source->UnlockRect(0);
  }
  std::vector<uint32_t> Target() {
    std::vector<uint32_t> out;
    IDirect3DSurface9 *level = nullptr, *copy = nullptr;
    if (FAILED(target->GetSurfaceLevel(0, &level))) return out;
    gl.device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    if (copy && SUCCEEDED(gl.device->GetRenderTargetData(level, copy))) {
      D3DLOCKED_RECT lr{};
      if (SUCCEEDED(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x)
            out.push_back(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch)[x]);
        copy->UnlockRect();
      }
    }
    SafeRelease(copy);
    SafeRelease(level);
    return out;
  }
  void Draw(bool diagonal) {
    GlowQuadOffsetX = GlowQuadOffsetY = -0.9f;
    gl.device->BeginScene();
    if (diagonal)
      DrawGlowDiagonalTaps(source, target, 8.0f, 8.0f);
    else
      DrawGlowCrossTaps(source, target, 8.0f, 8.0f);
    gl.device->EndScene();
  }
  static int Channel(uint32_t c, int k) { return int((c >> (8 * k)) & 255); }

  FrameTestDevice gl;
  IDirect3DTexture9* source = nullptr;
  IDirect3DTexture9* target = nullptr;
  float saved[4] = {};
};

// A plain colour: every pixel gets the filter of four equal samples, each
// channel on its own (blue, green, red, alpha).
TEST_F(FixedGlowTaps, PlainColoursCombineAsTheStagesDo) {
  const uint32_t colours[] = {0xFF204080u, 0x80102030u, 0x40FFA000u};
  for (bool diagonal : {false, true})
    for (uint32_t colour : colours) {
      SCOPED_TRACE(testing::Message() << (diagonal ? "diagonal " : "cross ") << std::hex << colour);
      Source(std::vector<uint32_t>(64, colour));
      Draw(diagonal);
      const std::vector<uint32_t> out = Target();
      ASSERT_EQ(out.size(), 64u);
      for (int k = 0; k < 4; ++k) {
        const float x = Channel(colour, k) / 255.0f;
        const float combined = diagonal ? 1.0f - std::pow(1.0f - x, 4.0f) : std::min(1.0f, 4.0f * x);
        const int want = int(std::lround(combined * kHalf * 255.0f));
        for (int p : {0, 27, 63}) EXPECT_NEAR(Channel(out[size_t(p)], k), want, 3) << "channel " << k << " pixel " << p;
      }
    }
}

// One white column in black: the horizontal taps one texel to either side
// bring it into the pixels next to it; pixels two or more texels away stay
// black.
TEST_F(FixedGlowTaps, TapsLieOneTexelAround) {
  for (bool diagonal : {false, true}) {
    SCOPED_TRACE(diagonal ? "diagonal" : "cross");
    std::vector<uint32_t> column(64, 0xFF000000u);
    for (int y = 0; y < 8; ++y) column[size_t(y) * 8 + 4] = 0xFFFFFFFFu;
    Source(column);
    Draw(diagonal);
    std::vector<uint32_t> out = Target();
    ASSERT_EQ(out.size(), 64u);
    const int row = 4;
    for (int x : {3, 4}) EXPECT_GT(Channel(out[size_t(row * 8 + x)], 0), 40) << x;
    for (int x : {0, 1, 6, 7}) EXPECT_LT(Channel(out[size_t(row * 8 + x)], 0), 8) << x;
  }
}

}  // namespace

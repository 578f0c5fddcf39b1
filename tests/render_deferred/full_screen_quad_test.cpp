// The full-screen quad helpers of the glow chain: texture rectangles between
// targets, and the offsets and weights of the down-scale, Gaussian and bloom
// filters.
#include <gtest/gtest.h>

#include <cmath>

#include "device/FullScreenQuad.h"

namespace {

// Source edges are divided by the source size, then shifted by the destination's inset over its
// own size, so a quad covering the whole target still puts the source rectangle exactly on the
// destination rectangle. In "both inset" the left edge is 1/258 - 1/130, about -0.0038, so
// coordinates may leave 0 to 1.
TEST(TexCoordRect, MapsRectanglesBetweenTargets) {
  struct Case {
    const char* name;
    uint32_t ws, hs;
    // False passes a null rectangle, which stands for the whole surface; the zeroed RECT beside it
    // is then never read.
    bool hasSource;
    RECT source;
    uint32_t wd, hd;
    bool hasDest;
    RECT dest;
    TexCoordRect expected;
  };
  const Case cases[] = {
      {"both whole", 202, 152, false, {}, 100, 100, false, {}, {0, 0, 1, 1}},
      {"source inset by one", 202, 152, true, {1, 1, 201, 151}, 100, 100, false, {},
       {1.0f / 202, 1.0f / 152, 201.0f / 202, 151.0f / 152}},
      {"destination inset by one", 100, 100, false, {}, 130, 130, true, {1, 1, 129, 129},
       {-1.0f / 130, -1.0f / 130, 131.0f / 130, 131.0f / 130}},
      {"both inset", 258, 258, true, {1, 1, 257, 257}, 130, 130, true, {1, 1, 129, 129},
       {1.0f / 258 - 1.0f / 130, 1.0f / 258 - 1.0f / 130, 257.0f / 258 + 1.0f / 130,
        257.0f / 258 + 1.0f / 130}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TexCoordRect r;
    TexCoordRectFromSizes(c.ws, c.hs, c.hasSource ? &c.source : nullptr, c.wd, c.hd,
                          c.hasDest ? &c.dest : nullptr, &r);
    EXPECT_FLOAT_EQ(r.leftU, c.expected.leftU);
    EXPECT_FLOAT_EQ(r.topV, c.expected.topV);
    EXPECT_FLOAT_EQ(r.rightU, c.expected.rightU);
    EXPECT_FLOAT_EQ(r.bottomV, c.expected.bottomV);
  }
}

TEST(TexCoordRect, AbsentTexturesWriteNothing) {
  // The sevens are markers: seeing them afterwards shows that the call returned without writing.
  TexCoordRect r{7, 7, 7, 7};
  ComputeTexCoordRect(nullptr, nullptr, nullptr, nullptr, &r);
  EXPECT_EQ(r.leftU, 7);
  EXPECT_EQ(r.bottomV, 7);
  RECT rect{3, 4, 5, 6};
  GetTargetRect(nullptr, &rect);
  EXPECT_EQ(rect.left, 3);
  EXPECT_EQ(rect.bottom, 6);
}

TEST(GlowFilters, DownScaleOffsetsUseTheGivenSize) {
  D3DXVECTOR2 o16[16];
  // Taps run row by row and are centred on the pixel: column i lies at (i - 1.5) / 800, so the
  // four columns are -1.5, -0.5, 0.5 and 1.5 pixels.
  ComputeDownScale4x4Offsets(800, 600, o16);
  EXPECT_FLOAT_EQ(o16[0].x, -1.5f / 800);
  EXPECT_FLOAT_EQ(o16[0].y, -1.5f / 600);
  EXPECT_FLOAT_EQ(o16[1].x - o16[0].x, 1.0f / 800);  // one screen pixel per column
  EXPECT_FLOAT_EQ(o16[15].x, 1.5f / 800);
  EXPECT_FLOAT_EQ(o16[15].y, 1.5f / 600);
  D3DXVECTOR2 o4[4];
  ComputeDownScale2x2Offsets(100, 50, o4);
  EXPECT_FLOAT_EQ(o4[0].x, -0.5f / 100);
  EXPECT_FLOAT_EQ(o4[3].x, 0.5f / 100);
  EXPECT_FLOAT_EQ(o4[3].y, 0.5f / 50);
}

TEST(GlowFilters, GaussianBlurHasThirteenTapsSummingToTheMultiplier) {
  for (float multiplier : {1.0f, 2.5f}) {
    D3DXVECTOR2 offsets[16] = {};
    // Zeroed because the check on entry 13 relies on it.
    D3DXVECTOR4 weights[16] = {};
    ComputeGaussBlur5x5(258, 130, offsets, weights, multiplier);
    float sum[4] = {0, 0, 0, 0};
    for (int i = 0; i < 13; ++i) {
      sum[0] += weights[i].x;
      sum[1] += weights[i].y;
      sum[2] += weights[i].z;
      sum[3] += weights[i].w;
      // Multiplying by the texture size turns the offset back into whole texels; rounding is
      // needed because 2 / 258 * 258 may fall just short of 2.
      const int x = static_cast<int>(std::lround(offsets[i].x * 258));
      const int y = static_cast<int>(std::lround(offsets[i].y * 130));
      // The diamond |x| + |y| <= 2 holds 1 + 3 + 5 + 3 + 1 = 13 texels, hence the tap count.
      EXPECT_LE(std::abs(x) + std::abs(y), 2) << i;
    }
    for (float s : sum) EXPECT_NEAR(s, multiplier, 1e-5f);
    // The first tap is (-2, 0), the centre is the seventh and weighs most.
    EXPECT_FLOAT_EQ(offsets[0].x, -2.0f / 258);
    EXPECT_FLOAT_EQ(offsets[6].x, 0.0f);
    EXPECT_FLOAT_EQ(offsets[6].y, 0.0f);
    for (int i = 0; i < 13; ++i) EXPECT_LE(weights[i].x, weights[6].x);
    EXPECT_EQ(weights[13].x, 0.0f);  // entries past the taps untouched
  }
}

TEST(GlowFilters, BloomTapsMirrorAndKeepAlphaOne) {
  float offsets[15];
  D3DXVECTOR4 weights[15];
  EXPECT_EQ(ComputeBloomTaps(100, offsets, weights, 1.0f, 3.0f), 0);
  EXPECT_EQ(offsets[0], 0.0f);
  for (int i = 1; i < 8; ++i) {
    EXPECT_FLOAT_EQ(offsets[i], i * 0.01f);
    // Entries 1 to 7 step to the positive side and 8 to 14 mirror them, so entry 3 is 0.03 and
    // entry 10 is -0.03.
    EXPECT_FLOAT_EQ(offsets[i + 7], -i * 0.01f);
    EXPECT_EQ(weights[i + 7].x, weights[i].x);
  }
  // The multiplier 3 scales colour only; alpha is not weighted.
  for (const D3DXVECTOR4& w : weights) EXPECT_EQ(w.w, 1.0f);
  // With deviation 1 the centre weight is 3 * 0.3989, about 1.197.
  EXPECT_FLOAT_EQ(weights[0].x, 3.0f * GaussianWeight(0, 0, 1.0f));
  EXPECT_FLOAT_EQ(weights[2].y, 3.0f * GaussianWeight(2, 0, 1.0f));
  EXPECT_FLOAT_EQ(GaussianWeight(0, 0, 1.0f), 1.0f / std::sqrt(6.2831855f));
}

}  // namespace

// Corners and texture coordinates of the 2D quads: source rectangles,
// scaling, centring, offsets, rotation and the 1024 x 768 virtual screen
// drawn at other resolutions.
#include <gtest/gtest.h>

#include <cmath>

#include "device/ScreenDraw.h"

namespace {

constexpr float kEps = 1e-4f;

void ExpectCorners(const ScreenVertex v[4], float left, float top, float right, float bottom) {
  EXPECT_NEAR(v[0].x, left, kEps);
  EXPECT_NEAR(v[0].y, top, kEps);
  EXPECT_NEAR(v[1].x, right, kEps);
  EXPECT_NEAR(v[1].y, top, kEps);
  EXPECT_NEAR(v[2].x, right, kEps);
  EXPECT_NEAR(v[2].y, bottom, kEps);
  EXPECT_NEAR(v[3].x, left, kEps);
  EXPECT_NEAR(v[3].y, bottom, kEps);
}

void ExpectUVs(const ScreenVertex v[4], float u0, float v0, float u1, float v1) {
  EXPECT_NEAR(v[0].u, u0, 1e-6f);
  EXPECT_NEAR(v[0].v, v0, 1e-6f);
  EXPECT_NEAR(v[1].u, u1, 1e-6f);
  EXPECT_NEAR(v[1].v, v0, 1e-6f);
  EXPECT_NEAR(v[2].u, u1, 1e-6f);
  EXPECT_NEAR(v[2].v, v1, 1e-6f);
  EXPECT_NEAR(v[3].u, u0, 1e-6f);
  EXPECT_NEAR(v[3].v, v1, 1e-6f);
}

float Dist(const ScreenVertex& a, const ScreenVertex& b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(ScreenImageQuad, CentredScaledSourceRectangleCoversTheDocumentedArea) {
  const int rect[4] = {32, 0, 32, 32};
  ScreenVertex v[4];
  ScreenImageQuad(128, 32, 100, 100, rect, 2, 2, 0, 0, true, 0, v);
  ExpectCorners(v, 68, 68, 132, 132);
  // Half a texel in on the left and top edges only.
  ExpectUVs(v, 0.25f + 1.0f / 256.0f, 0.5f / 32.0f, 0.5f, 1.0f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].z, 0.0f);
    EXPECT_EQ(v[i].rhw, 0.5f);
  }
}

TEST(ScreenImageQuad, NullSourceRectangleIsTheWholeTexture) {
  ScreenVertex v[4];
  ScreenImageQuad(64, 16, 10, 20, nullptr, 1, 1, 0, 0, false, 0, v);
  ExpectCorners(v, 10, 20, 74, 36);
  ExpectUVs(v, 0.5f / 64, 0.5f / 16, 1, 1);
}

TEST(ScreenImageQuad, OffsetsShiftTheTextureCoordinates) {
  ScreenVertex v[4];
  ScreenImageQuad(64, 64, 0, 0, nullptr, 1, 1, 0.25f, -0.5f, false, 0, v);
  ExpectUVs(v, 0.5f / 64 + 0.25f, 0.5f / 64 - 0.5f, 1.25f, 0.5f);
}

// Pictures authored for the 1024 x 768 virtual screen and scaled by the
// loading screen's factors cover the real screen.
TEST(ScreenImageQuad, VirtualScreenPictureCoversOtherResolutions) {
  struct Case {
    float width, height;
  } cases[] = {{1024, 768}, {800, 600}, {1280, 1024}, {1920, 1080}};
  const int picture[4] = {0, 0, 1024, 768};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const float sx = c.width * 0.0009765625f, sy = c.height * 0.0013020834f;
    ScreenVertex v[4];
    ScreenImageQuad(1024, 1024, 0, 0, picture, sx, sy, 0, 0, false, 0, v);
    EXPECT_NEAR(v[2].x, c.width, 1e-3f);
    EXPECT_NEAR(v[2].y, c.height, 0.01f);
    // The progress bar of the loading screen sits at (237, 657) virtual.
    const int bar[4] = {237, 919, 547, 36};
    ScreenImageQuad(1024, 1024, 237 * sx, 657 * sy, bar, sx, sy, 0, 0, false, 0, v);
    EXPECT_NEAR(v[0].x / c.width, 237.0f / 1024, 1e-4f);
    EXPECT_NEAR(v[0].y / c.height, 657.0f / 768, 1e-4f);
    EXPECT_NEAR((v[1].x - v[0].x) / c.width, 547.0f / 1024, 1e-4f);
  }
}

TEST(ScreenImageQuad, RotationKeepsTheUnscaledSizeWhileTheFilteredFormScales) {
  const int rect[4] = {0, 0, 40, 20};
  const float angle = 0.7f;
  ScreenVertex plain[4], filtered[4];
  ScreenImageQuad(64, 64, 100, 50, rect, 2, 2, 0, 0, false, angle, plain);
  ScreenImageFilteredQuad(64, 64, 100, 50, rect, 2, 2, 0, 0, false, angle, filtered);
  EXPECT_NEAR(Dist(plain[0], plain[1]), 40, 1e-3f);
  EXPECT_NEAR(Dist(plain[1], plain[2]), 20, 1e-3f);
  EXPECT_NEAR(Dist(filtered[0], filtered[1]), 80, 1e-3f);
  EXPECT_NEAR(Dist(filtered[1], filtered[2]), 40, 1e-3f);
  // Both turn about their own centre: the unscaled one about (120, 60),
  // the scaled one about (140, 70).
  EXPECT_NEAR((plain[0].x + plain[2].x) / 2, 120, 1e-3f);
  EXPECT_NEAR((plain[0].y + plain[2].y) / 2, 60, 1e-3f);
  EXPECT_NEAR((filtered[0].x + filtered[2].x) / 2, 140, 1e-3f);
  EXPECT_NEAR((filtered[0].y + filtered[2].y) / 2, 70, 1e-3f);
  // The top edge points along the angle (screen y grows downwards).
  EXPECT_NEAR(std::atan2(plain[1].y - plain[0].y, plain[1].x - plain[0].x), angle, 1e-4f);
}

TEST(ScreenImageQuad, HalfTurnMirrorsTheArrowButton) {
  // The loading screen's "previous" button: the "next" arrow turned by pi.
  const int rect[4] = {0, 0, 64, 32};
  ScreenVertex v[4];
  ScreenImageFilteredQuad(64, 32, 210, 680, rect, 1, 1, 0, 0, false, 3.14159265f, v);
  ExpectCorners(v, 274, 712, 210, 680);  // top-left and bottom-right swap places
}

TEST(ScreenImageQuad, FilteredCentringUsesTheWholeTexture) {
  const int rect[4] = {32, 0, 32, 32};
  ScreenVertex v[4];
  ScreenImageFilteredQuad(128, 32, 100, 100, rect, 2, 2, 0, 0, true, 0, v);
  ExpectCorners(v, 100 - 128, 100 - 32, 100 - 128 + 64, 100 - 32 + 64);
}

TEST(TextureAtQuad, CentredSubtractsIntegerHalvesAndSpansTheWholeTexture) {
  ScreenVertex v[4];
  TextureAtQuad(65, 33, 100, 100, true, v);
  ExpectCorners(v, 68, 84, 133, 117);
  ExpectUVs(v, 0, 0, 1, 1);
  EXPECT_EQ(v[0].rhw, 0.1f);
  TextureAtQuad(65, 33, 100, 100, false, v);
  ExpectCorners(v, 100, 100, 165, 133);
}

TEST(TextureAtAlphaQuad, RoundsThePositionDownAndKeepsTheRectangleSize) {
  const int rect[4] = {16, 8, 10, 6};
  ScreenVertex v[4];
  TextureAtAlphaQuad(32, 16, 10.7f, -3.2f, rect, v);
  ExpectCorners(v, 10, -4, 20, 2);
  ExpectUVs(v, 16.5f / 32, 8.5f / 16, 26.0f / 32, 14.0f / 16);
  EXPECT_EQ(v[0].rhw, 0.5f);
}

}  // namespace

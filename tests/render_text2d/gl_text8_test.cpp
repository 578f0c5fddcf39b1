// 8-bit text (Font::DrawText) on the gl backend in a small frame, read back:
// on the fixed-function path and through the demo's text pixel shader
// ("pshaders/txt.psh", colour from constant c0), inside a scene and alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "GameFolder.h"
#include "GlTestDevice.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "platform/d3d9/d3d9.h"
#include "device/Font.h"
#include "device/RenderDevice.h"
#include "device/ShaderSets.h"
#include "device/Text2dShaderSlots.h"

using text2dtest::GameFolder;

namespace {

constexpr UINT kWidth = 64, kHeight = 48;

// The parameter: whether the text pixel shader is loaded.
class GLText8 : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!gl.Open(kWidth, kHeight)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(gl.device, nullptr);
    RenderDevice.device = gl.device;
    savedWidth = ScreenWidth;
    ScreenWidth = kWidth;
    if (GetParam()) {
      // The demo's shader file, loaded into its slot the way the one-time
      // set-up loads the pixel shaders at shader level 20.
      mkdir((folder.path() + "/pshaders").c_str(), 0755);
      ASSERT_TRUE(folder.Write("pshaders/txt.psh",
                               testfiles::ReadFile(std::string(ENGINE_SOURCE_DIR) + "/demo/pshaders/txt.psh")));
      savedPs = cv::ps;
      savedModel = ShaderModelB;
      shadersLoaded = true;
      cv::ps = 20;
      ShaderModelB = 20;
      LoadPixelShaderList();
      ASSERT_NE(Text2dTextPixelShader(), nullptr);
    }
    font = new Font("font", 12, 0);
    ASSERT_EQ(font->InitDeviceObjects(gl.device), S_OK);
    ASSERT_EQ(font->RestoreDeviceObjects(), S_OK);
  }
  void TearDown() override {
    delete font;
    font = nullptr;
    if (shadersLoaded) {
      for (IDirect3DPixelShader9*& shader : PixelShaderTable) SafeRelease(shader);
      cv::ps = savedPs;
      ShaderModelB = savedModel;
    }
    RenderDevice.device = nullptr;
    ScreenWidth = savedWidth;
    gl.Close();
  }

  // Clears to black, lets draw() run (between BeginScene and EndScene, then
  // Present, when inScene is set) and reads the frame back as 0xRRGGBB.
  template <typename Draw>
  std::vector<uint32_t> Frame(bool inScene, Draw draw) {
    std::vector<uint32_t> pixels;
    EXPECT_EQ(gl.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    if (inScene) {
      EXPECT_EQ(gl.device->BeginScene(), D3D_OK);
    }
    draw();
    if (inScene) {
      EXPECT_EQ(gl.device->EndScene(), D3D_OK);
      EXPECT_EQ(gl.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    UINT w = 0, h = 0;
    EXPECT_TRUE(gl.ReadBack(pixels, &w, &h));
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    for (uint32_t& p : pixels) p &= 0xFFFFFFu;
    return pixels;
  }

  GameFolder folder;
  GlTestDevice gl;
  Font* font = nullptr;
  float savedWidth = 0;
  int32_t savedPs = 0, savedModel = 0;
  bool shadersLoaded = false;
};

TEST_P(GLText8, DrawsGlyphsInTheTextColour) {
  struct Case {
    const char* name;
    uint32_t colour;
    bool inScene;
  } const cases[] = {{"white in a scene", 0xFFFFFFFFu, true},
                     {"red in a scene", 0xFFFF0000u, true},
                     {"green alone", 0xFF00FF00u, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> pixels =
        Frame(c.inScene, [&] { EXPECT_EQ(font->DrawText(4.0f, 4.0f, c.colour, "HI 8", 0), S_OK); });
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    // Coverage blends the text colour over black: every lit pixel is a
    // shade of it, the glyph stems are the full colour, and all of it lies
    // right of and below the text's position.
    int lit = 0, full = 0, strayed = 0;
    for (UINT y = 0; y < kHeight; ++y) {
      for (UINT x = 0; x < kWidth; ++x) {
        const uint32_t p = pixels[y * kWidth + x];
        if (p == 0) continue;
        ++lit;
        full += p == (c.colour & 0xFFFFFFu);
        strayed += (p & ~c.colour & 0xFFFFFFu) != 0 || x < 3 || y < 3;
      }
    }
    EXPECT_GT(lit, 60);  // H, I and 8 of a 12-pixel font
    EXPECT_GT(full, 30);
    EXPECT_EQ(strayed, 0);
  }
}

// 8-bit text covers the same pixels as the wide text of the same letters;
// bytes below 32 (other than the line feed) and of 128 or more (the letters
// of code page 1251 beyond ASCII) are skipped without advancing.
TEST_P(GLText8, MatchesTheWideTextOfTheSameLetters) {
  struct Case {
    const char* name;
    const char* narrow;
    const char16_t* wide;
  } const cases[] = {{"letters", "Ab", u"Ab"},
                     {"digits and a space", "4 2", u"4 2"},
                     {"other bytes skipped", "A\x01\xCF\xF0\xE8\xE2\xE5\xF2" "b", u"Ab"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> wide =
        Frame(true, [&] { EXPECT_EQ(font->DrawTextWide(4.0f, 10.0f, 0xFFFFFFFFu, c.wide, 0), S_OK); });
    const std::vector<uint32_t> narrow =
        Frame(true, [&] { EXPECT_EQ(font->DrawText(4.0f, 10.0f, 0xFFFFFFFFu, c.narrow, 0), S_OK); });
    int lit = 0;
    for (uint32_t p : wide) lit += p != 0;
    EXPECT_GT(lit, 20);
    EXPECT_EQ(narrow, wide);
  }
}

// Two lines at the font's line height; the text centred in a rectangle.
TEST_P(GLText8, LineFeedsAndRectanglesPlaceTheText) {
  const std::vector<uint32_t> two = Frame(true, [&] { font->DrawText(2.0f, 2.0f, 0xFFFFFFFFu, "T\nT", 0); });
  const std::vector<uint32_t> one = Frame(true, [&] { font->DrawText(2.0f, 2.0f, 0xFFFFFFFFu, "T", 0); });
  const std::vector<uint32_t> lower = Frame(true, [&] {
    font->DrawText(2.0f, 2.0f + static_cast<float>(font->LineHeight()), 0xFFFFFFFFu, "T", 0);
  });
  std::vector<uint32_t> both(one.size());
  for (size_t i = 0; i < one.size(); ++i) both[i] = one[i] | lower[i];
  EXPECT_EQ(two, both);

  const RECT rect{0, 20, 64, 40};
  const std::vector<uint32_t> centred = Frame(true, [&] { font->DrawTextInRect(0xFFFFFFFFu, "II", &rect); });
  int left = 0, right = 0;
  for (UINT y = 0; y < kHeight; ++y)
    for (UINT x = 0; x < kWidth; ++x)
      if (centred[y * kWidth + x] != 0) {
        EXPECT_GE(y, 20u);
        ++(x < kWidth / 2 ? left : right);
      }
  EXPECT_GT(left, 5);
  EXPECT_GT(right, 5);
}

INSTANTIATE_TEST_SUITE_P(TextShader, GLText8, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "WithTextShader" : "FixedFunction";
});

}  // namespace

// An image and a line of text drawn through the engine's own 2D and font
// calls on the gl backend (OpenGL 3.3 core under SDL's offscreen driver,
// Mesa's llvmpipe), read back from the presented frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "GameFolder.h"
#include "core/Config.h"
#include "core/Console.h"
#include "device/ConsoleDraw.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"
#include "GlTestDevice.h"
#include "device/Font.h"
#include "device/RenderDevice.h"
#include "device/ScreenDraw.h"

using text2dtest::GameFolder;

namespace {

constexpr UINT kWidth = 320, kHeight = 160;
constexpr uint32_t kBackground = 0xFF202040u;

class GLText2d : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(kWidth, kHeight)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(device, nullptr);
    RenderDevice.device = device;
    savedWidth = ScreenWidth;
    ScreenWidth = kWidth;
  }
  void TearDown() override {
    delete font;
    SafeRelease(texture);
    RenderDevice.device = nullptr;
    ScreenWidth = savedWidth;
    gl.Close();
  }
  // A texture of one colour (ARGB).
  IDirect3DTexture9* SolidTexture(UINT w, UINT h, uint32_t colour) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    if (!t) return nullptr;
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < h; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
      for (UINT x = 0; x < w; ++x) row[x] = colour;
    }
    t->UnlockRect(0);
    return t;
  }
  static uint8_t Channel(uint32_t p, int shift) { return static_cast<uint8_t>(p >> shift); }

  GameFolder folder;
  GlTestDevice gl;
  IDirect3DDevice9*& device = gl.device;
  Font* font = nullptr;
  IDirect3DTexture9* texture = nullptr;
  float savedWidth = 0;
};

TEST_F(GLText2d, ImageAndTextReachThePresentedFrame) {
  texture = SolidTexture(16, 16, 0xFFE02010u);
  ASSERT_NE(texture, nullptr);
  font = new Font("font", 24, 0);
  ASSERT_EQ(font->InitDeviceObjects(device), S_OK);
  ASSERT_EQ(font->RestoreDeviceObjects(), S_OK);

  const float textX = 120, textY = 60;
  float textW = 0, textH = 0;
  ASSERT_EQ(font->MeasureText(u"HELLO", &textW, &textH), S_OK);

  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  // The 16 x 16 image scaled by 4 at (10, 20): (10, 20) to (74, 84).
  DrawScreenImage(texture, 10, 20, nullptr, 0, 0, 0xFFFFFFFFu, 4, 4, 0, 0, 0, 0);
  ASSERT_EQ(font->DrawTextWide(textX, textY, 0xFF40FF40u, u"HELLO", 0), S_OK);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

  std::vector<uint32_t> pixels;
  UINT w = 0, h = 0;
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &w, &h));
  ASSERT_EQ(w, kWidth);
  ASSERT_EQ(h, kHeight);
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * w + x] & 0x00FFFFFFu; };

  // The image's colour inside its quad (away from the edges), background around it.
  int imageMismatch = 0;
  for (int y = 22; y < 82; ++y)
    for (int x = 12; x < 72; ++x) imageMismatch += at(x, y) != 0xE02010u;
  EXPECT_EQ(imageMismatch, 0);
  EXPECT_EQ(at(8, 50), kBackground & 0xFFFFFFu);
  EXPECT_EQ(at(76, 50), kBackground & 0xFFFFFFu);
  EXPECT_EQ(at(40, 18), kBackground & 0xFFFFFFu);
  EXPECT_EQ(at(40, 86), kBackground & 0xFFFFFFu);

  // Glyph coverage where the text is: green text pixels over the
  // background, more green than the background has, nothing else changed.
  int covered = 0, strayed = 0;
  for (int y = 0; y < static_cast<int>(h); ++y) {
    for (int x = 0; x < static_cast<int>(w); ++x) {
      const uint32_t p = at(x, y);
      const bool inImage = x >= 10 && x < 74 && y >= 20 && y < 84;
      const bool inText = x >= textX - 1 && x < textX + textW + 1 && y >= textY - 1 && y < textY + textH + 1;
      if (inText) {
        if (Channel(p, 8) > 0x80 && Channel(p, 16) < 0x48) ++covered;
      } else if (!inImage && p != (kBackground & 0xFFFFFFu)) {
        ++strayed;
      }
    }
  }
  EXPECT_GT(covered, 150);  // five capital letters of a 24-pixel font
  EXPECT_EQ(strayed, 0);
  // Shapes, not boxes: between the two stems of the H, below its bar and
  // just above the base line (the cell's bottom, 28 pixels down), lies background.
  const GlyphRect& hr = font->GlyphRectOf(u'H');
  const float hWidth = (hr.u1 - hr.u0) * font->AtlasSide();
  EXPECT_EQ(at(static_cast<int>(textX + hWidth / 2), static_cast<int>(textY + 28 - 3)), kBackground & 0xFFFFFFu);
}

TEST_F(GLText2d, ConsoleBandDarkensTheUpperScreenAndShowsItsText) {
  MainFont = new Font("font", 12, 0);
  ASSERT_EQ(MainFont->InitDeviceObjects(device), S_OK);
  ASSERT_EQ(MainFont->RestoreDeviceObjects(), S_OK);
  const int savedRow = ConsoleRowHeight;
  ConsoleRowHeight = 12;
  for (int i = 0; i < ConsoleLineCount; ++i) ConsoleLines[i][0] = 0;
  std::strcpy(ConsoleLines[0], "fps 1");
  ConsoleOpen = 1;
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFC8C8C8u, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  Console::Draw();
  ASSERT_EQ(device->EndScene(), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ConsoleOpen = 0;
  ConsoleLines[0][0] = 0;
  ConsoleRowHeight = savedRow;
  delete MainFont;
  MainFont = nullptr;

  std::vector<uint32_t> pixels;
  UINT w = 0, h = 0;
  ASSERT_TRUE(d3d9::ReadBackBuffer(device, pixels, &w, &h));
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * w + x] & 0x00FFFFFFu; };
  // Half-transparent black over the ten rows (0 to 120), untouched below.
  const uint32_t band = at(300, 50);
  EXPECT_NEAR(Channel(band, 16), 0x64, 2);
  EXPECT_NEAR(Channel(band, 8), 0x64, 2);
  EXPECT_EQ(at(300, 130), 0xC8C8C8u);
  // Yellow text: the input line in row 8 (y 96 to 108) from x = 30 x 320 / 1024.
  int yellow = 0;
  for (int y = 96; y < 110; ++y)
    for (int x = 9; x < 80; ++x) {
      const uint32_t p = at(x, y);
      yellow += Channel(p, 16) > 0xA0 && Channel(p, 8) > 0xA0 && Channel(p, 0) < 0x60;
    }
  EXPECT_GT(yellow, 20);
}

}  // namespace

// The widget kinds drawn on the gl device and read back (tolerant): a
// pressed button looks different from a released one, a bar's roll button
// stands at its share of the track, and a list box scrolled by the wheel
// shows the next entry at its top.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlTestDevice.h"
#include "scripts/interface/SIListBox.h"
#include "scripts/interface/SISwitcher.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/siButton.h"
#include "WidgetKindsSupport.h"

namespace {

class WidgetPixels : public widgettest::WidgetGame {
 protected:
  void SetUp() override {
    WidgetGame::SetUp();
    delete manager;  // the sprites' textures are made on the gl device
    manager = nullptr;
    RenderDevice.device = nullptr;
    if (!gl.Open(256, 192)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(gl.device, nullptr);
    ScreenWidth = 256;
    ScreenHeight = 192;
    RenderDevice.device = gl.device;
    manager = new ScripInterfaceManager();
  }
  void TearDown() override {
    delete manager;
    manager = nullptr;
    ClearFontCache();
    RenderDevice.device = nullptr;
  }
  void Draw() {
    gl.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    gl.device->BeginScene();
    manager->Render(0.05f);
    gl.device->EndScene();
  }
  static bool Near(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((want >> shift) & 0xFF);
      if (a - b > 24 || b - a > 24) return false;
    }
    return true;
  }
  GlTestDevice gl;
};

TEST_F(WidgetPixels, PressedAndReleasedButtonsDiffer) {
  ASSERT_EQ(addButtonFromXml("ok", "scripts/interface/button.xml", "", false), 1);
  // The button covers (0.25, 0.25) to (0.5, 0.5): pixels 64..128 x 48..96.
  Mouse(96, 72, false);
  for (int i = 0; i < 12; ++i) Draw();
  EXPECT_TRUE(Near(gl.Pixel(96, 72), widgettest::kGreen)) << std::hex << gl.Pixel(96, 72);  // hovered
  Mouse(10, 10, false);
  Draw();
  EXPECT_TRUE(Near(gl.Pixel(96, 72), widgettest::kRed)) << std::hex << gl.Pixel(96, 72);  // idle
  EXPECT_TRUE(Near(gl.Pixel(30, 30), 0xFF000000u));                                        // outside
  Mouse(96, 72, false);
  Draw();
  Mouse(96, 72, true);
  Draw();
  Draw();
  EXPECT_TRUE(Near(gl.Pixel(96, 72), widgettest::kBlue)) << std::hex << gl.Pixel(96, 72);  // pressed
}

TEST_F(WidgetPixels, BarRollButtonStandsAtItsShare) {
  ASSERT_EQ(addInterfaceElement("bar", kSIBar, "scripts/interface/bar.xml"), 1);
  auto* bar = static_cast<SIBar*>(manager->FindElementOfType("bar", kSIBar));
  for (float share : {0.25f, 0.75f}) {
    bar->SetValue(share);
    Draw();
    // The white roll button's columns on the bar's row (y 0..19).
    int first = -1, last = -1;
    for (int x = 0; x < 256; ++x)
      if (Near(gl.Pixel(x, 10), widgettest::kWhite)) {
        if (first < 0) first = x;
        last = x;
      }
    ASSERT_GE(first, 0) << share;
    const float centre = (first + last + 1) / 2.0f / 256.0f;
    // Track 0.1 .. 0.9, roll button 0.1 wide: centre at 0.15 + 0.7 x share.
    EXPECT_NEAR(centre, 0.15f + 0.7f * share, 0.02f) << share;
  }
}

TEST_F(WidgetPixels, WheelScrollsTheListBoxToTheNextEntry) {
  Font* font = new Font("font", 24, 0);
  ASSERT_EQ(font->InitDeviceObjects(gl.device), S_OK);
  ASSERT_EQ(font->RestoreDeviceObjects(), S_OK);
  FontCache[0] = font;
  ASSERT_EQ(addListBox("lb", ""), 1);
  siElementSetPosition("lb", 0.0f, 0.0f, 1.0f, 0.5f);
  listBoxSetRowHeight("lb", 0.5f);
  listBoxAddItem("lb", "i");
  listBoxAddItem("lb", "WWWWWWWW");
  auto litInTopRow = [&] {
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    EXPECT_TRUE(gl.ReadBack(pixels, &w, &h));
    int lit = 0;
    for (UINT y = 0; y < 40 && y < h; ++y)
      for (UINT x = 0; x < w; ++x)
        if ((pixels[y * w + x] & 0x00FFFFFFu) > 0x00404040u) ++lit;
    return lit;
  };
  Mouse(100, 20, false);
  Draw();
  const int before = litInTopRow();
  Mouse(100, 20, false, -120);
  Draw();
  const int after = litInTopRow();
  EXPECT_GT(after, before * 3 + 50) << before << " " << after;
}

}  // namespace

namespace {

TEST_F(WidgetPixels, TypedTextShowsInTheTextEdit) {
  Font* font = new Font("font", 20, 0);
  ASSERT_EQ(font->InitDeviceObjects(gl.device), S_OK);
  ASSERT_EQ(font->RestoreDeviceObjects(), S_OK);
  FontCache[0] = font;
  // A red background: the white text is drawn over it.
  ASSERT_TRUE(game.Write("scripts/interface/edit2.xml",
                         "<e texture_name=\"sheet.dds\" texture_coord=\"0 0 16 16\" position=\"0.35 0.8 0.65 0.95\"/>"));
  ASSERT_EQ(addTextEdit("ed", "scripts/interface/edit2.xml"), 1);
  auto litIn = [&](int y0, int y1) {
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    EXPECT_TRUE(gl.ReadBack(pixels, &w, &h));
    int lit = 0;
    for (UINT y = static_cast<UINT>(y0); y < static_cast<UINT>(y1) && y < h; ++y)
      for (UINT x = 0; x < w; ++x)
        if ((pixels[y * w + x] & 0x0000FF00u) > 0x00008000u) ++lit;  // white, not red
    return lit;
  };
  Draw();
  const int before = litIn(150, 192);
  staticTextSetText("ed", "WWWW");
  Draw();
  EXPECT_GT(litIn(150, 192), before + 40);
}

}  // namespace

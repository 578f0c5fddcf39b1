// The interface frame: wide-mode bands and the widget layer's render pass.
#include <gtest/gtest.h>

#include "scripts/interface/SIManager.h"
#include "NullTestDevice.h"
#include "UiTestSupport.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "game/InterfaceFrame.h"
#include "core/LoopState.h"
#include "platform/d3d9/d3d9_testing.h"
#include "device/RenderDevice.h"

namespace {

// Checks the band height as plain arithmetic, then counts the bands DrawInterfaceFrame puts on a
// null device. The second test steers the draw through globals, so it puts cv::wide,
// cv::disablehero, MenuState and the render device back at its end.
TEST(InterfaceFrame, WideBandHeights) {
  // The heights leave a 16:9 picture between two equal bands: 1024 wide needs 576 rows, and (768 -
  // 576) / 2 = 96. The wider 2560 x 1080 gives 0, not a negative height.
  const struct {
    int w, h, band;
  } cases[] = {{1024, 768, 96}, {1280, 720, 0}, {800, 600, 75}, {2560, 1080, 0}};
  for (const auto& c : cases) EXPECT_EQ(WideBandHeight(c.w, c.h), c.band) << c.w << "x" << c.h;
}

TEST(InterfaceFrame, BandsOnlyInWideModeInPlay) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(1024, 768)), D3D_OK);
  RenderDevice.device = null.device;
  const uitest::ScreenSize screen;
  const int32_t savedHero = cv::disablehero;
  const uint8_t savedWide = cv::wide;
  const struct {
    uint8_t wide;
    int menu;
    int bands;
  } cases[] = {{1, 0, 2}, {0, 0, 0}, {1, 1, 0}};
  for (const auto& c : cases) {
    cv::disablehero = 1;
    cv::wide = c.wide;
    MenuState = c.menu;
    // Emptied for each case, or the two bands of the first would be counted again.
    d3d9::ClearDeviceRecord(null.device);
    DrawInterfaceFrame();
    int bands = 0;
    for (const d3d9::DrawRecord& d : d3d9::DeviceRecord(null.device).draws)
      if (d.renderStates[D3DRS_COLORWRITEENABLE] == 0xF) ++bands;
    EXPECT_EQ(bands, c.bands) << int(c.wide) << " " << c.menu;
  }
  MenuState = 0;
  cv::disablehero = savedHero;
  cv::wide = savedWide;
  RenderDevice.device = nullptr;
}

}  // namespace

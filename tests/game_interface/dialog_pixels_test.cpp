// The dialog line drawn on the gl device after the widget layer and read
// back: a half-dark band at five sixths of the screen's height, over the
// HUD, holding the subtitle in white.
#include <gtest/gtest.h>

#include <vector>

#include "../ui_widgets/UiTestSupport.h"
#include "InterfaceFixture.h"
#include "GlTestDevice.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "game/HudMessages.h"
#include "game/Interface.h"
#include "game/InterfaceFrame.h"
#include "LUA/SIManager.h"
#include "platform/d3d9/d3d9_testing.h"
#include "render/Font.h"
#include "render/RenderDevice.h"
#include "sound/SoundDevice.h"

namespace {

float Zero() { return 0.0f; }

TEST(DialogPixels, TheSubtitleShowsInItsBand) {
  uitest::GameFolder game;
  ASSERT_TRUE(game.entered());
  ASSERT_TRUE(game.Write("txt/dialogs.txt", uitest::Utf16(u"3 Hello there, hero\n5 Key\n")));
  ASSERT_TRUE(game.Write("textures/interface/hud.dds", ifacetest::Texture()));
  ASSERT_TRUE(game.Write("textures/interface/items/key.dds", ifacetest::Texture()));
  GlTestDevice gl;
  if (!gl.Open(320, 240)) GTEST_SKIP() << GlTestDevice::kNoGL;
  uitest::ScreenSize screen(320, 240);
  RenderDevice.device = gl.device;
  MainFont = new Font("font", 12, 0);
  ASSERT_EQ(MainFont->InitDeviceObjects(gl.device), S_OK);
  ASSERT_EQ(MainFont->RestoreDeviceObjects(), S_OK);
  const int32_t sound = SoundEnabled;
  SoundEnabled = 0;
  SetHudClockForTests(Zero);
  MenuState = 0;
  DialogOwnerTrigger = -1;
  DrawDialogText = 1;
  StartDialogTrig(3, -1);
  ASSERT_EQ(GetDialogTriggerMode(), 1);
  // The widget layer with the HUD is drawn first, as in the frame.
  ScripInterfaceManager* manager = new ScripInterfaceManager();
  GetGameInterface()->AddItem("key", 5);
  GetGameInterface()->Update();
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_EQ(gl.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFC8C8C8u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(gl.device->BeginScene(), D3D_OK);
    DrawInterfaceFrame();
    UpdateHudMessages();
    ASSERT_EQ(gl.device->EndScene(), D3D_OK);
  }
  std::vector<uint32_t> pixels;
  UINT w = 0, h = 0;
  ASSERT_TRUE(d3d9::ReadBackBuffer(gl.device, pixels, &w, &h));
  ResetDialogTriggerMode();
  DestroyGameInterface();
  delete manager;
  SetHudClockForTests(nullptr);
  SoundEnabled = sound;
  delete MainFont;
  MainFont = nullptr;
  RenderDevice.device = nullptr;
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * w + x] & 0xFFu; };
  // The band from y = 200 down (over the HUD, drawn before it) is darker
  // than the HUD above it; white text lies in it.
  EXPECT_EQ(at(300, 150), 0xC8u);
  EXPECT_EQ(at(300, 190), 0x80u);
  EXPECT_LT(at(300, 203), 0x70u);
  int white = 0;
  for (int y = 200; y < 216; ++y)
    for (int x = 0; x < 160; ++x) white += at(x, y) > 0xF0;
  EXPECT_GT(white, 20);
}

}  // namespace

// A game folder with a 64 x 16 sprite sheet (four 16 x 16 tiles: red, green,
// blue, white), widget description files, a widget manager of its own, a
// null device for the texture table, and simulated mouse input.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripts/interface/SIManager.h"
#include "scripts/ScriptInterfaceEdit.h"
#include "NullTestDevice.h"
#include "TextureFiles.h"
#include "UiTestSupport.h"
#include "base/log/StartupLog.h"
#include "device/Font.h"
#include "device/RenderDevice.h"

namespace widgettest {

// Texels are 0xAARRGGBB with full alpha, so a drawn colour can be matched to one tile exactly.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

inline std::string SheetDds() {
  std::vector<uint32_t> texels(64 * 16);
  const uint32_t tiles[4] = {kRed, kGreen, kBlue, kWhite};
  // Integer division picks the tile: x = 15 gives 15 / 16 = 0, red, and x = 40 gives 2, blue. Rows
  // are identical, so only the x range of a texture coordinate selects a colour.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) texels[static_cast<size_t>(y * 64 + x)] = tiles[x / 16];
  return texfiles::DdsHeader(texfiles::Argb(64, 16)) + texfiles::ArgbBytes(texels);
}

class WidgetGame : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateStartupLog();
    // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still runs;
    // it must therefore cope with a half-built fixture.
    ASSERT_TRUE(game.Write("sheet.dds", SheetDds()));
    ASSERT_TRUE(game.Write("txt/t.txt", uitest::Utf16(u"1 Sound on\n2 Low\n3 High\n")));
    // Idle red, hovered green, disabled white, checked white, clicked blue.
    ASSERT_TRUE(game.Write("scripts/interface/button.xml",
                           "<button texture_name=\"sheet.dds\" active_sprite_texture_coord=\"16 0 32 16\" "
                           "unactive_sprite_texture_coord=\"0 0 16 16\" disabled_sprite_texture_coord=\"48 0 64 16\" "
                           "check_sprite_texture_coord=\"48 0 64 16\" clicked_sprite_texture_coord=\"32 0 48 16\" "
                           "position=\"256 192 512 384\"/>"));
    ASSERT_TRUE(game.Write("scripts/interface/check.xml",
                           "<check texture_name=\"sheet.dds\" position=\"0 0 400 100\" texture_check=\"sheet.dds\" "
                           "check_sprite_coord=\"16 0 32 16\" uncheck_sprite_coord=\"0 0 16 16\" text=\"1 txt/t.txt\"/>"));
    // These rectangles are in pixels of the 1024 x 768 layout: 102.4 x 76.8 is a tenth of each
    // side, while the bar, switch and edit below give fractions of the screen.
    ASSERT_TRUE(game.Write("scripts/interface/arrow.xml",
                           "<b texture_name=\"sheet.dds\" active_sprite_texture_coord=\"0 0 16 16\" "
                           "unactive_sprite_texture_coord=\"0 0 16 16\" position=\"0 0 102.4 76.8\"/>"));
    ASSERT_TRUE(game.Write("scripts/interface/arrow_next.xml",
                           "<b texture_name=\"sheet.dds\" unactive_sprite_texture_coord=\"0 0 16 16\" "
                           "position=\"921.6 0 1024 76.8\"/>"));
    ASSERT_TRUE(game.Write("scripts/interface/roll.xml",
                           "<b texture_name=\"sheet.dds\" unactive_sprite_texture_coord=\"48 0 64 16\" "
                           "position=\"102.4 0 204.8 768\"/>"));
    // The bar refers to its three buttons by path, relative to the game folder, so those files
    // must be there before a test loads it.
    ASSERT_TRUE(game.Write("scripts/interface/bar.xml",
                           "<bar buttonPrevious=\"scripts/interface/arrow.xml\" "
                           "buttonNext=\"scripts/interface/arrow_next.xml\" "
                           "roll_button=\"scripts/interface/roll.xml\" position=\"0 0 1 0.1\"/>"));
    // Entry 9 does not exist in t.txt, which holds only 1 to 3.
    ASSERT_TRUE(game.Write("scripts/interface/switch.xml",
                           "<sw addSwitch=\"2 txt/t.txt 3 txt/t.txt 9 txt/t.txt\" position=\"0 0 1 0.1\"/>"));
    ASSERT_TRUE(game.Write("scripts/interface/edit.xml", "<edit position=\"0.1 0.1 0.5 0.2\"/>"));
    null.Open(NullTestDevice::Params(1024, 768));
    // Set before the manager is created, so a device is in place for whatever the manager loads.
    RenderDevice.device = null.device;
    manager = new ScripInterfaceManager();
    // The text edit state is global and outlives a test; clearing it keeps typed input from
    // leaking into the next one.
    TextEditFocus = 0;
    TextEditBuffer[0] = 0;
    TextEditBackspace = 0;
  }
  void TearDown() override {
    // The manager goes first, while the device pointer is still set. After an early exit from
    // SetUp it is null, and deleting null does nothing.
    delete manager;
    RenderDevice.device = nullptr;
  }

  // One update with the cursor at pixel (x, y) and the left button as given.
  void Mouse(float x, float y, bool down, int wheel = 0) {
    // This only latches the input; call Frame() afterwards to run the manager with it.
    MouseLatchInput in;
    in.cursorX = x;
    in.cursorY = y;
    in.wheel = wheel;
    in.buttons[0] = down ? 0x80 : 0;
    in.wallClock = clock += 1.0f;  // never a double click
    in.screenWidth = ScreenWidth;
    in.screenHeight = ScreenHeight;
    LatchMouse(in);
  }
  void Frame(float dt = 0.02f) { manager->Render(dt); }

  // Members are destroyed in reverse order, so the former screen size comes back last, after the
  // device and the folder are gone.
  uitest::ScreenSize screen;
  uitest::GameFolder game;
  NullTestDevice null;
  ScripInterfaceManager* manager = nullptr;
  float clock = 100.0f;
};

}  // namespace widgettest

// A temporary game folder with a dialogs table, a null device of the given
// screen size and a widget manager of its own; the comics counters, the
// legacy tables' interface slots and the page screen state start fresh.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "GameDir.h"
#include "NullTestDevice.h"
#include "TestFiles.h"
#include "TextureFiles.h"
#include "base/log/StartupLog.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "device/TextureTables.h"
#include "game/menu/ComicsPlayer.h"
#include "scripts/interface/SIManager.h"

namespace gstest {

class ScreensTest : public ::testing::Test {
 protected:
  void Open(UINT width, UINT height) {
    CreateStartupLog();
    ASSERT_TRUE(game.Write("txt/dialogs.txt",
                           testfiles::Utf16(u"10 First caption\n11 Second caption\n12 Third\n2920 Press a key\n")));
    ScreenWidth = static_cast<float>(width);
    ScreenHeight = static_cast<float>(height);
    ASSERT_EQ(null.Open(NullTestDevice::Params(width, height)), D3D_OK);
    RenderDevice.device = null.device;
    manager = new ScripInterfaceManager();
    ResetComicsCounters();
    for (int32_t& slot : InterfaceTextureIndices) slot = -1;
    PageScreen = 0;
    MenuState = 0;
  }
  void SetUp() override { Open(1024, 768); }
  void TearDown() override {
    for (int32_t& slot : InterfaceTextureIndices) {
      if (slot >= 0) ReleaseModelTexture(slot);
      slot = -1;
    }
    PageScreen = 0;
    MenuState = 0;
    FrameTime = 0.0f;
    delete manager;
    manager = nullptr;
    RenderDevice.device = nullptr;
  }

  // A texture file loaded into interface texture slot `slot`.
  void LoadSlot(int slot, const std::string& file, uint32_t width, uint32_t height) {
    ASSERT_TRUE(game.Write(file, texfiles::SolidArgbDds(width, height, 0xFF808080u)));
    InterfaceTextureIndices[slot] = CreateMdlTexture(file.c_str());
    ASSERT_GE(InterfaceTextureIndices[slot], 0) << file;
  }

  testfiles::GameDir game;
  NullTestDevice null;
  ScripInterfaceManager* manager = nullptr;
};

}  // namespace gstest

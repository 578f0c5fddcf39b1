// The sprite menu on a null device with no widget manager (the state it runs
// in): a temporary game folder with its three textures and the slot
// captions, the interface texture slots empty, the menu state 1, the cursor
// away from the menu and the menu sounds counted.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameDir.h"
#include "NullTestDevice.h"
#include "ProfileRoot.h"
#include "TestFiles.h"
#include "TextureFiles.h"
#include "base/log/StartupLog.h"
#include "core/ActionKeys.h"
#include "core/Config.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "device/TextureTables.h"
#include "game/Interface.h"
#include "game/menu/SpriteMenu.h"
#include "game/save/SaveSlots.h"
#include "game/screens/LegacyScreens.h"
#include "sound/SoundSets.h"
#include "platform/d3d9/d3d9_testing.h"
#include "scene/FixedFrame.h"
#include "world/LevelLoadEntry.h"

namespace spritetest {

inline std::vector<int>& Sounds() {
  static std::vector<int> sounds;
  return sounds;
}
inline void CountSound(int id) { Sounds().push_back(id); }

class SpriteMenuTest : public ::testing::Test {
 protected:
  void Open(UINT width, UINT height) {
    CreateStartupLog();
    std::u16string text;
    for (int n = 1; n <= 14; ++n) {
      const std::string line = std::to_string(202 + n) + " Saved " + std::to_string(n) + "\n";
      text += std::u16string(line.begin(), line.end());
    }
    text += u"218 Empty\n";
    ASSERT_TRUE(game.Write("txt/system.txt", testfiles::Utf16(text)));
    for (const char* name : {kSpriteMenuTexture, kSpriteMenuPicture, kSpriteSaveLoadTexture})
      ASSERT_TRUE(game.Write(name, texfiles::SolidArgbDds(16, 16, 0xFF808080u)));
    ScreenWidth = static_cast<float>(width);
    ScreenHeight = static_cast<float>(height);
    ASSERT_EQ(null.Open(NullTestDevice::Params(width, height)), D3D_OK);
    RenderDevice.device = null.device;
    for (int32_t& slot : InterfaceTextureIndices) slot = -1;
    ReleaseSpriteMenuTextures();
    PageScreen = 0;
    MenuState = 1;
    MainMenuRebuild = true;
    SpriteMenuHovered = -1;
    SaveLoadPageStale = true;
    SaveLoadSelectedSlot = 1;
    FrameFactor = 1.0f;
    LevelLoaded = 0;
    LevelStartPending = 0;
    ResumeBlocked = 0;
    QuitRequested = 0;
    Point(0.0f, 0.0f);
    MouseClickFlags = {};
    Sounds().clear();
    SpriteMenuSound = CountSound;
    ASSERT_TRUE(SetProfileName("Ann"));
    RemoveSlots();
  }
  void SetUp() override { Open(1024, 768); }
  void TearDown() override {
    RemoveSlots();
    ReleaseSpriteMenuTextures();
    for (int32_t& slot : InterfaceTextureIndices) {
      if (slot >= 0) ReleaseModelTexture(slot);
      slot = -1;
    }
    SpriteMenuSound = PlayMenuSound;
    MenuState = 0;
    LevelLoaded = 0;
    LevelStartPending = 0;
    LevelLoadControl.levelName[0] = 0;
    ResumeBlocked = 0;
    QuitRequested = 0;
    MouseClickFlags = {};
    RenderDevice.device = nullptr;
  }
  static void RemoveSlots() {
    std::error_code ec;
    for (int slot : {1, 2, 3, 4, 5, 12, 13, 14, 999}) std::filesystem::remove_all(SaveSlotFolder(slot), ec);
  }

  // The cursor at a point of the 1024 x 768 virtual screen.
  static void Point(float x, float y) {
    MouseCursor[0] = x * ScreenWidth / 1024.0f;
    MouseCursor[1] = y * ScreenHeight / 768.0f;
  }
  // One menu frame; `click`: the left button went down at this poll.
  void Frame(bool click = false) {
    MouseClickFlags.clicked[0] = click ? 1 : 0;
    MenuStateMachine();
    MouseClickFlags.clicked[0] = 0;
  }
  // The number of draws one menu frame makes.
  int DrawsOfOneFrame() {
    d3d9::ClearDeviceRecord(null.device);
    Frame();
    return d3d9::DeviceRecord(null.device).drawCount;
  }
  // The middle of entry `entry`'s row.
  static void PointAtEntry(int entry) {
    const int c = entry < 5 ? 40 * entry : 40 * (entry - 1);
    Point(800.0f, 206.0f + c);
  }

  testfiles::GameDir game;
  NullTestDevice null;
};

}  // namespace spritetest

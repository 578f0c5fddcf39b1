// A game folder with the HUD textures, item and icon textures and a dialogs
// table, a widget manager of its own on a null device, a fresh in-game
// interface, the level's scoring values, and simulated mouse and step time.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "GameDir.h"
#include "NullTestDevice.h"
#include "TestFiles.h"
#include "TextureFiles.h"
#include "base/log/StartupLog.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/Input.h"
#include "core/LoopState.h"
#include "core/StepTime.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "game/Menu.h"
#include "game/interface/GameInterface.h"
#include "platform/dinput/dik_codes.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIStaticImage.h"
#include "world/LevelScoring.h"
#include "world/TriggerActions.h"

namespace gitest {

class InterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateStartupLog();
    const std::string tex = texfiles::SolidArgbDds(4, 4, 0xFF808080u);
    for (const char* name : {"hud", "help_panel", "defeat", "player", "stat_screen"})
      ASSERT_TRUE(game.Write(std::string("textures/interface/") + name + ".dds", tex));
    ASSERT_TRUE(game.Write("textures/interface/items/border.dds", tex));
    for (const char* name : {"key", "rope", "saw", "oil"})
      ASSERT_TRUE(game.Write(std::string("textures/interface/items/") + name + ".dds", tex));
    ASSERT_TRUE(game.Write("textures/interface/icons/guard.dds", tex));
    ASSERT_TRUE(game.Write("txt/dialogs.txt",
                           testfiles::Utf16(u"10 Key\n1010 Opens a door\n11 Rope\n1011 Ties things\n"
                                            u"2932 Medal: \n2933 silver\n2934 gold\n2950 Use \n2951 on\n")));
    ScreenWidth = 1024;
    ScreenHeight = 768;
    null.Open(NullTestDevice::Params(1024, 768));
    RenderDevice.device = null.device;
    manager = new ScripInterfaceManager();
    ResetGameInterfaceStatics();
    SetLevel(3, 1, 60, 120);
    HeroControlBlocked = 0;
    KeyboardState[DIK_ESCAPE] = 0;
    MouseState = MouseEvent();
    PrevMouseState = MouseEvent();
    UnfreezeGameTime();
    MenuState = 0;
    GetStepTime()->step = 0.02f;
    gi = GetGameInterface();
  }
  void TearDown() override {
    DestroyGameInterface();
    // A way back to the menu made the menu on this case's widget manager.
    DestroyMenuManagerForTests();
    UnfreezeGameTime();
    MenuState = 0;
    HeroControlBlocked = 0;
    KeyboardState[DIK_ESCAPE] = 0;
    MouseState = MouseEvent();
    PrevMouseState = MouseEvent();
    GetStepTime()->step = 0.0f;
    delete manager;
    RenderDevice.device = nullptr;
  }

  static void SetLevel(int traps, int passTraps, float gold, float silver) {
    SetTrapsCount(traps);
    SetPassLevelTrapsCount(passTraps);
    SetLevelGoldTime(gold);
    SetLevelSilverTime(silver);
  }

  // The cursor over the centre of an element, the left button as given (the
  // previous update's state is kept as the widget manager's latch does).
  void MouseOver(const std::string& element, bool down, bool click = false) {
    float l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(siElementGetPosition(element, l, t, r, b), 1) << element;
    MouseAt((l + r) * 0.5f * ScreenWidth, (t + b) * 0.5f * ScreenHeight, down, click);
  }
  void MouseAt(float x, float y, bool down, bool click = false) {
    PrevMouseState = MouseState;
    MouseState = MouseEvent();
    MouseState.posX = x;
    MouseState.posY = y;
    MouseState.b1Down = down;
    MouseState.b1Click = click;
  }
  // One update with the mouse as it is (the previous state becomes this one),
  // on the interface as it is now (a load makes a fresh one).
  void Step() {
    gi = GetGameInterface();
    gi->Update();
    PrevMouseState = MouseState;
    MouseState.b1Click = false;
  }
  // One frozen frame of `seconds` unscaled time.
  void Frame(float seconds) {
    UnscaledFrameTime = seconds;
    Step();
  }
  static bool Visible(const std::string& name) { return siElementIsVisible(name) == 1; }

  testfiles::GameDir game;
  NullTestDevice null;
  ScripInterfaceManager* manager = nullptr;
  GameInterface* gi = nullptr;
};

}  // namespace gitest

// The dialog pages as the running interface drives them: Escape in play
// opens the exit dialog and holds the game, its buttons go back to play or
// to the menu, the level end opens the statistics screen over a hidden HUD,
// a new level's interface starts with every page closed and game time
// running, and the level scripts open the pages by their functions.
#include <lauxlib.h>
#include <lua.h>

#include <cstring>
#include <string>

#include "InterfaceFixture.h"
#include "LUA/ScriptInterface.h"
#include "LUA/scripts.h"
#include "core/ConsoleVars.h"
#include "core/Input.h"
#include "core/LoopState.h"
#include "game/LevelDialogs.h"
#include "game/Menu.h"
#include "render/FrameClock.h"

namespace {

using ifacetest::InterfaceGame;

class LevelPagesTest : public InterfaceGame {
 protected:
  void SetUp() override {
    InterfaceGame::SetUp();
    std::memset(KeyboardState, 0, sizeof KeyboardState);
    MenuState = 0;
    UnscaledFrameTime = 0.1f;
  }
  void TearDown() override {
    std::memset(KeyboardState, 0, sizeof KeyboardState);
    DestroyMenuManager();
    GetLevelDialogs()->Reset();
    cv::slowmo = 0;
    cv::slowmomult = 1.0f;
    MenuState = 0;
    InterfaceGame::TearDown();
  }
  // The game held by a page: time stopped and the interface kept running.
  static bool Held() {
    return GetGameInterface()->dialogHoldsGame.load() != 0 && cv::slowmo != 0 && cv::slowmomult == 0.0f;
  }
  static bool Shown(const char* name) { return siElementIsVisible(name) == 1; }
  // A press on the middle of the element, then `updates` updates of 0.1 s
  // of real time (the interface's steps add no game time while it is held).
  void Press(const char* name, int updates) {
    float x1, y1, x2, y2;
    ASSERT_EQ(siElementGetPosition(name, x1, y1, x2, y2), 1);
    manager->Render(0.02f);  // the drawn frame places the elements
    MouseState.posX = (x1 + x2) * 0.5f * ScreenWidth;
    MouseState.posY = (y1 + y2) * 0.5f * ScreenHeight;
    PrevMouseState = MouseState;
    MouseState.b1Down = true;
    Ui().Update();  // takes the press
    PrevMouseState = MouseState;
    MouseState.b1Down = false;
    for (int i = 0; i < updates; ++i) Ui().Update();
  }
  void Escape(bool down) { KeyboardState[DIK_ESCAPE] = down ? 0x80 : 0; }
};

TEST_F(LevelPagesTest, EscapeOpensTheExitDialogWhoseButtonsResumeOrLeaveForTheMenu) {
  struct Case {
    const char* button;
    bool toMenu;
  } const cases[] = {{"exit_cancel", false}, {"exit_ok", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    DestroyGameInterface();
    MenuState = 0;
    Ui().Update();
    EXPECT_FALSE(Shown("exit_back"));
    Escape(true);
    Ui().Update();
    Escape(false);
    EXPECT_TRUE(Shown("exit_back"));
    EXPECT_TRUE(Shown("exit_ok"));
    EXPECT_TRUE(Held());
    const float clock = Ui().levelTime;
    Ui().Update();
    EXPECT_FLOAT_EQ(Ui().levelTime, clock) << "the HUD's clock stands while the dialog is up";
    // Until the 0.2 s press animation has run out nothing happens.
    Press(c.button, 2);
    EXPECT_TRUE(Shown("exit_back"));
    Ui().Update();
    EXPECT_FALSE(Shown("exit_back"));
    EXPECT_FALSE(Shown("exit_ok"));
    EXPECT_FALSE(Held()) << "game time runs again";
    EXPECT_EQ(MenuState.load(), c.toMenu ? 1 : 0);
    // With the dialog closed the HUD runs again, and the next Escape reopens it.
    Ui().Update();
    EXPECT_GT(Ui().levelTime, clock);
    Escape(true);
    Ui().Update();
    Escape(false);
    EXPECT_TRUE(Shown("exit_back"));
    GetLevelDialogs()->Reset();
  }
  EXPECT_NE(Log().find("menu page"), std::string::npos);
}

TEST_F(LevelPagesTest, TheLevelEndShowsTheStatisticsScreenInPlaceOfTheHud) {
  SetTrapsCount(1);
  GameInterface& ui = Ui();
  ui.IncComplitedActions();
  for (int i = 0; i < 30 && !GetLevelDialogs()->statsShown; ++i) ui.Update();
  ASSERT_TRUE(GetLevelDialogs()->statsShown);
  EXPECT_TRUE(Held());
  for (const char* name : {"stats_back", "stats_ok"}) EXPECT_TRUE(Shown(name)) << name;
  for (const char* name : {"Hud_next_item", "Hud_prev_item", "Hud_exit_button", "Hud_Fury", "hud_medal_icon"})
    EXPECT_FALSE(Shown(name)) << name;
  // Escape does not open the exit dialog over the statistics screen.
  Escape(true);
  ui.Update();
  EXPECT_FALSE(Shown("exit_back"));
  EXPECT_NE(Log().find("level complete: 1/1 actions"), std::string::npos);
}

TEST_F(LevelPagesTest, ANewLevelStartsWithThePagesClosedAndTimeRunning) {
  for (const char* page : {"lose", "exit", "stats"}) {
    SCOPED_TRACE(page);
    if (std::strcmp(page, "lose") == 0) Ui().ShowLoseDialog();
    if (std::strcmp(page, "exit") == 0) Ui().ShowExitDialog();
    if (std::strcmp(page, "stats") == 0) Ui().StartStatsScreen();
    ASSERT_TRUE(Held());
    // A level trigger loads the next level while the page is up.
    DestroyGameInterface();
    GameInterface& ui = Ui();
    EXPECT_EQ(cv::slowmo, 0);
    EXPECT_EQ(cv::slowmomult, 1.0f);
    const LevelDialogs& d = *GetLevelDialogs();
    EXPECT_FALSE(d.loseShown || d.exitShown || d.statsShown);
    const float clock = ui.levelTime;
    ui.Update();
    EXPECT_GT(ui.levelTime, clock);
  }
  // The lose dialog, once a level, shows again in the new one.
  Ui().ShowLoseDialog();
  EXPECT_TRUE(Shown("lose_dialog_ok"));
}

TEST_F(LevelPagesTest, LevelScriptsOpenThePages) {
  ASSERT_TRUE(game.Write("txt/dialogs.txt", uitest::Utf16(u"12 Find the key\n")));
  lua_State* L = GetOrCreateLuaState();
  ASSERT_NE(L, nullptr);
  Ui();
  const auto run = [L](const char* code) {
    const int failed = luaL_dostring(L, code);
    EXPECT_EQ(failed, 0) << code << ": " << (failed ? lua_tostring(L, -1) : "");
    if (failed) lua_pop(L, 1);
  };
  run("shownBefore = IsShowHelpDialog(); StartHelpDialog(12); shownAfter = IsShowHelpDialog()");
  lua_getglobal(L, "shownBefore");
  lua_getglobal(L, "shownAfter");
  EXPECT_FALSE(lua_toboolean(L, -2));
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 2);
  EXPECT_EQ(GetLevelDialogs()->helpText, u"Find the key");
  EXPECT_TRUE(Shown("help_ok"));
  EXPECT_FALSE(Held()) << "the help dialog lets the game run";
  run("StartLoseDialog()");
  EXPECT_TRUE(Shown("lose_dialog_ok"));
  EXPECT_TRUE(Held());
  // Wrong types are refused with a script error, and open nothing.
  GetLevelDialogs()->Reset();
  EXPECT_NE(luaL_dostring(L, "StartHelpDialog('twelve')"), 0);
  lua_pop(L, 1);
  EXPECT_FALSE(GetLevelDialogs()->helpShown);
  run("StartCredits()");
  EXPECT_EQ(MenuState.load(), 6);
  EXPECT_TRUE(GetMenuManager()->creditsRunning);
}

}  // namespace

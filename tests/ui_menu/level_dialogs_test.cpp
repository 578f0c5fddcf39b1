// The dialogs over a running level: a button press acts after 0.2 s of real
// time, the exit dialog goes back to play or to the menu, the lose dialog
// shows once a level, and the statistics screen stores the result, awards
// the medal and chooses the next level.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "LUA/ScriptInterface.h"
#include "MenuTestGame.h"
#include "game/ComicsPlayer.h"
#include "world/SceneRecords.h"
#include "core/ConsoleVars.h"
#include "core/LevelRequest.h"
#include "game/Interface.h"
#include "game/LevelDialogs.h"

namespace {

class Dialogs : public menutest::MenuGame {
 protected:
  void SetUp() override {
    MenuGame::SetUp();
    fs_ = std::filesystem::path(ProfileRoot()) / "anna";
    std::filesystem::create_directories(fs_);
    ASSERT_TRUE(WriteCurrentPlayerFile(ProfileRoot(), "anna"));
    addScriptSprite("tile", "sheet.dds", 0, 0, 16, 16);
    // Every dialog element an image set of three looks; the buttons side by side.
    int i = 0;
    for (const char* name : {"exit_ok", "exit_cancel", "lose_dialog_ok", "stats_ok", "levelComplete_ok",
                             "levelComplete_cancel", "help_ok"}) {
      ASSERT_EQ(addImageSet(name, ""), 1);
      for (int k = 0; k < 3; ++k) imageSetAddSprite(name, "tile");
      siElementSetPosition(name, 0.1f * i, 0.5f, 0.1f * i + 0.1f, 0.6f);
      siElementHide(name);
      ++i;
    }
    for (const char* name : {"exit_back", "lose_dialog_back", "stats_back", "levelComplete_back", "help_back"}) {
      addStaticImage(name, "tile", "");
      siElementHide(name);
    }
    dialogs.Reset();
    MenuState = 0;
    std::strcpy(CurrentLevelName, "l0.txt");
    // The level has a zone portal: the game goes on after it.
    ZonePortalRecords.resize(1);
  }
  void TearDown() override {
    ZonePortalRecords.clear();
    DestroyMenuManager();
    GetGameInterface()->dialogHoldsGame = 0;
    cv::slowmo = 0;
    cv::slowmomult = 1.0f;
    MenuGame::TearDown();
  }
  // A press on the element (its middle) taken by an update, then `updates`
  // more updates of 0.1 s of real time with the game held (no game time).
  void PressAndWait(const char* name, int updates) {
    float x1, y1, x2, y2;
    ASSERT_EQ(siElementGetPosition(name, x1, y1, x2, y2), 1);
    const float x = (x1 + x2) * 512.0f, y = (y1 + y2) * 384.0f;
    Frame();  // the drawn frame places the elements
    Mouse(x, y, false);
    dialogs.Update(0.0f, 0.1f, level);
    Mouse(x, y, true);
    dialogs.Update(0.0f, 0.1f, level);  // takes the press
    for (int i = 0; i < updates; ++i) dialogs.Update(0.0f, 0.1f, level);
  }
  // The game held with its time stopped (and let go at the normal speed).
  bool Held() const {
    const bool held = GetGameInterface()->dialogHoldsGame.load() != 0;
    EXPECT_EQ(cv::slowmomult, held ? 0.0f : 1.0f);
    return held && cv::slowmo != 0;
  }

  LevelDialogs dialogs;
  LevelEndFigures level{100.0f, 75.0f, 3, 3, 120.0f, 240.0f};
  std::filesystem::path fs_;
};

}  // namespace

TEST_F(Dialogs, ExitDialogCancelResumesAndOkLeavesForTheMenu) {
  dialogs.ShowExitDialog();
  EXPECT_TRUE(Held());
  EXPECT_TRUE(Visible("exit_back"));
  PressAndWait("exit_cancel", 1);  // 0.1 s: the press still shows
  EXPECT_TRUE(dialogs.exitShown);
  dialogs.Update(0.0f, 0.15f, level);
  EXPECT_FALSE(dialogs.exitShown);
  EXPECT_FALSE(Held());
  EXPECT_FALSE(Visible("exit_ok"));
  EXPECT_EQ(MenuState.load(), 0);

  dialogs.ShowExitDialog();
  PressAndWait("exit_ok", 3);
  EXPECT_EQ(MenuState.load(), 1);
  EXPECT_FALSE(Held());
  EXPECT_EQ(GetMenuManager()->pageId, kPageMain);
  // Back in the level, the dialog's page no longer takes the update.
  EXPECT_FALSE(dialogs.Update(0.1f, 0.1f, level));
}

TEST_F(Dialogs, LoseDialogShowsOnceALevel) {
  dialogs.ShowLoseDialog();
  EXPECT_TRUE(Visible("lose_dialog_ok"));
  PressAndWait("lose_dialog_ok", 3);
  EXPECT_EQ(MenuState.load(), 1);
  EXPECT_FALSE(Visible("lose_dialog_ok"));
  dialogs.ShowLoseDialog();
  EXPECT_FALSE(Visible("lose_dialog_ok"));
  EXPECT_FALSE(Held());
}

TEST_F(Dialogs, HelpDialogCountsGameTime) {
  dialogs.StartHelpDialog(12);
  EXPECT_EQ(dialogs.helpText, u"Up text");
  EXPECT_FALSE(Held());
  dialogs.helpCloseTimer = 0.1f;
  dialogs.Update(0.0f, 1.0f, level);  // no game time: stays
  EXPECT_TRUE(dialogs.IsHelpDialogShown());
  dialogs.Update(0.1f, 0.0f, level);
  EXPECT_FALSE(dialogs.IsHelpDialogShown());
  EXPECT_FALSE(Visible("help_ok"));
}

TEST_F(Dialogs, MedalNeedsEveryActionAPerfectRatingAndTheTime) {
  struct Case {
    LevelEndFigures level;
    int32_t medal;
  } const cases[] = {
      {{100.0f, 75.0f, 3, 3, 120.0f, 240.0f}, 2},  {{100.0f, 130.0f, 3, 3, 120.0f, 240.0f}, 1},
      {{100.0f, 300.0f, 3, 3, 120.0f, 240.0f}, 0}, {{99.9f, 75.0f, 3, 3, 120.0f, 240.0f}, 0},
      {{100.0f, 75.0f, 3, 2, 120.0f, 240.0f}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LevelDialogs::MedalFor(c.level), c.medal) << c.level.rating << " " << c.level.levelTime;
}

TEST_F(Dialogs, StatisticsOkStoresTheResultAndChoosesTheNextLevel) {
  dialogs.StartStatsScreen();
  EXPECT_TRUE(Held());
  PressAndWait("stats_ok", 3);
  EXPECT_EQ(MenuState.load(), 1);
  EXPECT_FALSE(Held());
  MenuManager* menu = GetMenuManager();
  EXPECT_EQ(menu->pageId, kPageStartGame);
  EXPECT_EQ(menu->selectedLevel, 1);
  LevelResult stored;
  ASSERT_TRUE(LoadLevelResult(fs_.string() + "/", "levels/l0.txt", stored));
  EXPECT_EQ(stored.time, 75);
  EXPECT_EQ(stored.rating, 100);
  EXPECT_EQ(stored.award, 2);
}

TEST_F(Dialogs, StatisticsOfALevelWithoutZonePortalsEndTheGameWithTheEndComics) {
  ZonePortalRecords.clear();
  dialogs.StartStatsScreen();
  PressAndWait("stats_ok", 3);
  EXPECT_EQ(MenuState.load(), 1);
  MenuManager* menu = GetMenuManager();
  EXPECT_EQ(menu->pageId, kPageEndComics);
  ASSERT_NE(menu->comics, nullptr);
  EXPECT_EQ(menu->comics->fileName, "scripts/comics/comics_end_1.xml");
}

TEST_F(Dialogs, StatisticsOfALevelOutsideTheListKeepTheChoice) {
  std::strcpy(CurrentLevelName, "elsewhere.txt");
  dialogs.StartStatsScreen();
  PressAndWait("stats_ok", 3);
  EXPECT_EQ(GetMenuManager()->selectedLevel, 0);
  EXPECT_EQ(GetMenuManager()->FindLevelIndex("elsewhere.txt"), -1);
}

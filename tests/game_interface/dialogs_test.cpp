// The dialog pages: the exit dialog from Escape with its press counted in
// unscaled frame time while game time is frozen, the lose dialog shown once
// per level, the help dialog counted in game steps, the level-complete
// dialog from the HUD's exit button, and the statistics screen's way out.
#include <string>

#include "InterfaceFixture.h"

namespace {

using gitest::InterfaceTest;

class Dialogs : public InterfaceTest {};

TEST_F(Dialogs, EscapeOpensTheExitDialogAndCancelClosesItInUnscaledTime) {
  KeyboardState[DIK_ESCAPE] = 0x80;
  Step();
  EXPECT_TRUE(gi->exitShown);
  EXPECT_TRUE(GameTimeFrozen());
  EXPECT_TRUE(Visible("exit_back") && Visible("exit_ok") && Visible("exit_cancel"));
  KeyboardState[DIK_ESCAPE] = 0;
  // No game step runs while frozen: the step time is 0, frames go on.
  GetStepTime()->step = 0.0f;
  MouseOver("exit_cancel", true);
  Frame(0.05f);
  EXPECT_EQ(gi->pressedButton, "exit_cancel");
  EXPECT_EQ(imageSetGetCurrent("exit_cancel"), 2);
  MouseOver("exit_cancel", false);
  Frame(0.05f);
  Frame(0.05f);
  EXPECT_TRUE(gi->exitShown);  // 0.15 s
  Frame(0.05f);
  Frame(0.05f);  // 0.25 s
  EXPECT_FALSE(gi->exitShown);
  EXPECT_FALSE(GameTimeFrozen());
  EXPECT_EQ(cv::slowmomult, 1.0f);
  EXPECT_FALSE(Visible("exit_back") || Visible("exit_ok") || Visible("exit_cancel"));
  EXPECT_EQ(MenuState.load(), 0);
}

TEST_F(Dialogs, AnEscapeHeldWhileTheDialogWasUpOpensItAgainAtOnce) {
  KeyboardState[DIK_ESCAPE] = 0x80;
  Step();
  ASSERT_TRUE(gi->exitShown);
  gi->exitShown = false;  // closed, the key still held
  Step();
  EXPECT_TRUE(gi->exitShown);
}

TEST_F(Dialogs, TheLoseDialogShowsOnceAndItsOkLeavesForTheMenu) {
  gi->ShowLoseDialog();
  EXPECT_TRUE(gi->loseShown && GameTimeFrozen());
  gi->ShowLoseDialog();
  EXPECT_TRUE(Visible("lose_dialog_back"));
  MouseOver("lose_dialog_ok", true);
  Frame(0.05f);
  MouseOver("lose_dialog_ok", false);
  for (int i = 0; i < 5; ++i) Frame(0.05f);
  EXPECT_EQ(MenuState.load(), 1);
  EXPECT_FALSE(GameTimeFrozen());
  EXPECT_FALSE(Visible("lose_dialog_back") || Visible("lose_dialog_ok"));
  MenuState = 0;
  gi->ShowLoseDialog();  // the rest of the level: never again
  EXPECT_FALSE(Visible("lose_dialog_back"));
  EXPECT_FALSE(GameTimeFrozen());
}

TEST_F(Dialogs, TheHelpDialogCountsItsCloseInGameSteps) {
  gi->StartHelpDialog(10);
  EXPECT_TRUE(gi->IsHelpDialogShown());
  EXPECT_EQ(gi->helpText, u"Key");
  EXPECT_FALSE(GameTimeFrozen());
  MouseOver("help_ok", false, true);
  UnscaledFrameTime = 1.0f;  // frame time plays no part
  GetStepTime()->step = 0.04f;
  Step();
  EXPECT_TRUE(gi->IsHelpDialogShown());
  Step();
  Step();
  EXPECT_TRUE(gi->IsHelpDialogShown());  // 0.08 s of 0.1
  Step();
  EXPECT_FALSE(gi->IsHelpDialogShown());
  EXPECT_FALSE(Visible("help_back"));
}

TEST_F(Dialogs, ALongHelpTextIsCutToItsBuffer) {
  std::u16string longText(3000, u'x');
  ASSERT_TRUE(game.Write("txt/dialogs.txt", testfiles::Utf16(u"77 " + longText + u"\n")));
  gi->StartHelpDialog(77);
  EXPECT_EQ(gi->helpText.size(), 1023u);
}

TEST_F(Dialogs, TheExitButtonWorksOnceEnoughActionsAreDoneAndOpensLevelComplete) {
  SetLevel(3, 2, 60, 120);
  Step();
  EXPECT_EQ(imageSetGetCurrent("Hud_exit_button"), 3);  // disabled
  MouseOver("Hud_exit_button", false, true);
  Step();
  EXPECT_TRUE(gi->pressedButton.empty());
  gi->IncComplitedActions();
  gi->IncComplitedActions();
  MouseOver("Hud_exit_button", false, true);
  Step();
  EXPECT_EQ(gi->pressedButton, "Hud_exit_button");
  MouseAt(0, 0, false);
  for (int i = 0; i < 6; ++i) Step();
  EXPECT_TRUE(gi->levelCompleteShown);
  EXPECT_TRUE(GameTimeFrozen());
  // Its OK goes to the statistics screen, with game time going on.
  MouseOver("levelComplete_ok", true);
  Frame(0.05f);
  MouseOver("levelComplete_ok", false);
  for (int i = 0; i < 5; ++i) Frame(0.05f);
  EXPECT_TRUE(gi->statsShown);
  EXPECT_FALSE(GameTimeFrozen());
  EXPECT_TRUE(Visible("stats_back"));
  EXPECT_FALSE(Visible("Hud_exit_button") || Visible("Hud_Fury") || Visible("hud_medal_icon"));
  EXPECT_TRUE(Visible("Hud_back"));
  EXPECT_EQ(HeroControlBlocked.load(), 1);
}

TEST_F(Dialogs, TheStatisticsScreenLeavesOnceForTheEndComicsWithoutZonePortals) {
  SetLevel(1, 1, 60, 120);
  gi->IncComplitedActions();
  gi->StartStatsScreen();
  EXPECT_TRUE(GameTimeFrozen());
  MouseOver("stats_ok", true);
  Frame(0.05f);
  EXPECT_EQ(gi->pressedButton, "stats_ok");
  MouseOver("stats_ok", false);
  for (int i = 0; i < 6; ++i) Frame(0.05f);
  EXPECT_FALSE(GameTimeFrozen());
  EXPECT_EQ(gi->medal, 2);
  EXPECT_TRUE(gi->statsShown);  // stays up until the next level
  // The menu with the end comics, not its main page.
  EXPECT_EQ(MenuState.load(), 1);
  ASSERT_TRUE(MenuManagerExists());
  EXPECT_EQ(GetMenuManager()->pageId, kMenuPageEndComics);
}

}  // namespace

// The modal pages over a running level: the help dialog (a text of the
// level's scripts), the exit dialog (Escape), the level-complete dialog, the
// lose dialog and the statistics screen that closes a level. Their widgets
// ("exit_back", "exit_ok", ...) are made with the in-game interface; these
// routines show and hide them, queue their texts every update and animate a
// pressed button for 0.2 s before acting. The exit, level-complete and lose
// dialogs and the statistics screen hold the game while they are up.
#pragma once

#include <cstdint>
#include <string>

// The in-game interface's figures of the level that the statistics page shows.
struct LevelEndFigures {
  float rating = 0.0f;     // percent
  float levelTime = 0.0f;  // seconds
  int32_t trapsCount = 0;  // actions the level requires
  int32_t completedCount = 0;
  float goldTime = 0.0f;
  float silverTime = 0.0f;
};

class LevelDialogs {
 public:
  bool helpShown = false;
  bool exitShown = false;
  bool levelCompleteShown = false;
  bool loseShown = false;
  bool statsShown = false;
  std::u16string helpText;
  float helpCloseTimer = 0.0f;
  std::string pressedButton;
  float pressTimer = 0.0f;
  int32_t medal = 0;

  void ShowExitDialog();
  void ShowLevelCompleteDialog();
  // Once per level: a second call while (or after) it was shown does nothing.
  void ShowLoseDialog();
  void StartHelpDialog(int32_t entry);
  void CloseHelpDialog();
  bool IsHelpDialogShown() const { return helpShown; }
  void StartStatsScreen();
  // One update of the page that is up (statistics, help, level complete,
  // lose, exit, in that order of priority); false when none is up (the HUD
  // runs then). `dt` is the game step, `unscaledDt` the frame's real time.
  bool Update(float dt, float unscaledDt, const LevelEndFigures& level);
  // Every flag and timer back to the start of a level; game time held by a
  // page still up runs again (the new level's interface holds nothing yet).
  void Reset();

  // The medal of a finished level: 2 gold, 1 silver, 0 none (the rating must
  // be a perfect run's, RatingEarnsMedal).
  static int32_t MedalFor(const LevelEndFigures& level);

 private:
  void Freeze(bool on);
  bool holdsTime = false;
  // The press handling of a page's buttons; returns the button whose press
  // animation ran out in this update ("" for none).
  std::string Press(std::initializer_list<const char*> buttons, float dt);
  void UpdateHelpPage(float dt);
  void UpdateExitPage(float dt);
  void UpdateLevelCompletePage(float dt);
  void UpdateLosePage(float dt);
  void UpdateStatsPage(float dt, const LevelEndFigures& level);
};

// The dialogs of the level now running.
LevelDialogs* GetLevelDialogs();
// The credits over the front-end menu (the script function "StartCredits";
// the scroller it starts is StartCredits of the credits unit).
void ShowMenuCredits();

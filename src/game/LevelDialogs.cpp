/*
 * Runs the level's exit, level complete, lose, help and statistics pages. A Show or Start method
 * sets a flag, reveals the named widgets and, except for help, stops game time; Update then runs
 * at most one page per call and returns whether one ran. The button pages share pressedButton and
 * pressTimer through Press, which holds the pressed look for a moment before the action happens.
 * Such a page must empty pressedButton when it acts, or the press would act again.
 */
#include "game/LevelDialogs.h"

#include <cstdio>

#include "LUA/LogMgr.h"
#include "LUA/SIManager.h"
#include "LUA/ScriptInterface.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/LevelRequest.h"
#include "core/StringUtil.h"
#include "core/LoopState.h"
#include "game/GameInterface.h"
#include "game/Interface.h"
#include "game/Menu.h"
#include "world/SceneRecords.h"
#include "game/TextTables.h"

namespace {

constexpr float kPressTime = 0.2f;

// A page text centred in the rectangle (x, y, width, height) of the
// 1024 x 768 layout, for one frame.
void PageText(const std::u16string& text, float x, float y, float width, float height, int font = 0) {
  ScripInterfaceManager* m = GetWidgetManager();
  if (!m) return;
  const float sx = ScreenWidth / 1024.0f, sy = ScreenHeight / 768.0f;
  m->AddScreenTextInRect(font, x * sx, y * sy, text, InterfaceTextColor.Packed(), width * sx, height * sy, 128);
}

std::u16string Dialog(int entry) { return GetTextLineString("txt/dialogs.txt", entry); }

bool Visible(const char* name) {
  SIInterfaceElement* e = FindInterfaceElement(name);
  return e && e->visible;
}

// Visible comes first because it also proves that the element exists; the second lookup is
// dereferenced without a test.
bool Over(const char* name) { return Visible(name) && FindInterfaceElement(name)->IsMouseOver(); }

// True only when the button has just gone down, so one held from before does not press a dialog's
// button.
bool FreshPress() { return MouseState.b1Down && !PrevMouseState.b1Down; }

void ShowAll(std::initializer_list<const char*> names, bool on) {
  for (const char* name : names) siElementSetVisible(name, on);
}

}  // namespace

LevelDialogs* GetLevelDialogs() {
  static LevelDialogs dialogs;
  return &dialogs;
}

void ShowMenuCredits() {
  // A nonzero state lets MenuFrame run the menu. The credits page is opened last, after the build
  // and the main page.
  MenuState = 6;
  MenuManager* menu = GetMenuManager();
  menu->Build();
  menu->ShowMainPage();
  menu->ShowCreditsPage();
}

// Stops game time (slow motion at factor 0, with the game worker keeping the
// interface alive) or lets it run again at the normal speed.
void LevelDialogs::Freeze(bool on) {
  // Records that these dialogs stopped time, so Reset ends slow motion only when it is theirs.
  holdsTime = on;
  GetGameInterface()->dialogHoldsGame = on ? 1 : 0;
  cv::slowmo = on ? 1 : 0;
  cv::slowmomult = on ? 0.0f : 1.0f;
}

void LevelDialogs::Reset() {
  if (holdsTime) {
    cv::slowmo = 0;
    cv::slowmomult = 1.0f;
  }
  *this = LevelDialogs();
}

void LevelDialogs::ShowExitDialog() {
  ENGINE_LOG(1, "level dialog exit");
  exitShown = true;
  Freeze(true);
  ShowAll({"exit_back", "exit_ok", "exit_cancel"}, true);
}

void LevelDialogs::ShowLevelCompleteDialog() {
  ENGINE_LOG(1, "level dialog complete");
  levelCompleteShown = true;
  Freeze(true);
  ShowAll({"levelComplete_back", "levelComplete_ok", "levelComplete_cancel"}, true);
  siElementHide("itemText_back");
}

void LevelDialogs::ShowLoseDialog() {
  // Repeated calls do nothing while the flag is set, and it stays set after the OK, so the dialog
  // opens once until Reset.
  if (loseShown) return;
  ENGINE_LOG(1, "level dialog lose");
  loseShown = true;
  Freeze(true);
  ShowAll({"lose_dialog_back", "lose_dialog_ok"}, true);
}

void LevelDialogs::StartHelpDialog(int32_t entry) {
  ENGINE_LOG(1, "level dialog help %d", entry);
  // Unlike the other dialogs this one does not stop time, and Update hands its page `dt` instead
  // of `unscaledDt`.
  helpShown = true;
  ShowAll({"help_ok", "help_back"}, true);
  helpCloseTimer = 0.0f;
  helpText = GetTextLineString("txt/dialogs.txt", entry);
}

void LevelDialogs::CloseHelpDialog() {
  helpShown = false;
  ShowAll({"help_ok", "help_back"}, false);
}

void LevelDialogs::StartStatsScreen() {
  ENGINE_LOG(1, "level dialog statistics");
  statsShown = true;
  Freeze(true);
  ShowAll({"stats_back", "stats_ok"}, true);
  ShowAll({"hud_medal_icon", "Hud_next_item", "Hud_prev_item", "Hud_enemy_icon", "Hud_exit_button", "Hud_Fury",
           "itemText_back", "Hud_selection_item"},
          false);
}

int32_t LevelDialogs::MedalFor(const LevelEndFigures& level) {
  // Both limits below are strict: with gold 60 and silver 90, a time of 59 gives 2, 60 gives 1 and
  // 90 gives 0. Unequal trap counts or a rating that earns no medal give 0 whatever the time.
  if (level.completedCount != level.trapsCount || !RatingEarnsMedal(level.rating)) return 0;
  if (level.levelTime < level.goldTime) return 2;
  if (level.levelTime < level.silverTime) return 1;
  return 0;
}

std::string LevelDialogs::Press(std::initializer_list<const char*> buttons, float dt) {
  // Once a button is pressed the others are ignored until the timer falls below 0. With steps of
  // 0.06 it runs 0.14, 0.08, 0.02, -0.04, so the fourth call returns the name, as does each later
  // call until the page clears it.
  if (!pressedButton.empty()) {
    pressTimer -= dt;
    imageSetSetCurrent(pressedButton, 2);
    if (pressTimer < 0.0f) return pressedButton;
    return {};
  }
  for (const char* button : buttons) {
    const bool over = Over(button);
    imageSetSetCurrent(button, over ? 1 : 0);
    if (over && FreshPress()) {
      pressTimer = kPressTime;
      pressedButton = button;
    }
  }
  return {};
}

bool LevelDialogs::Update(float dt, float unscaledDt, const LevelEndFigures& level) {
  // The order decides when several flags are set: statistics must come before level complete,
  // whose flag stays set after its OK. The pages that stop time get unscaledDt, since a step
  // scaled by 0 would never run the press timer down.
  if (statsShown) {
    UpdateStatsPage(unscaledDt, level);
  } else if (helpShown) {
    UpdateHelpPage(dt);
  } else if (levelCompleteShown) {
    UpdateLevelCompletePage(unscaledDt);
  } else if (loseShown && (Visible("lose_dialog_ok") || !pressedButton.empty())) {
    UpdateLosePage(unscaledDt);
  } else if (exitShown && (Visible("exit_ok") || !pressedButton.empty())) {
    // After the OK of the exit or lose dialog their flags stay set for the
    // level left; a level resumed from the menu shows its HUD again.
    UpdateExitPage(unscaledDt);
  } else {
    return false;
  }
  return true;
}

void LevelDialogs::UpdateHelpPage(float dt) {
  PageText(GetTextLineString("txt/system.txt", 50), 437, 490, 150, 1000);
  PageText(helpText, 295, 265, 744, 20);
  // A positive timer means OK was clicked: the pressed look lasts 0.1 s, and further clicks are
  // not read meanwhile.
  if (helpCloseTimer > 0.0f) {
    imageSetSetCurrent("help_ok", 2);
    helpCloseTimer -= dt;
    if (helpCloseTimer <= 0.0f) CloseHelpDialog();
    return;
  }
  const bool over = Over("help_ok");
  imageSetSetCurrent("help_ok", over ? 1 : 0);
  if (over && GetNormalisedMouseState().b1Click) helpCloseTimer = 0.1f;
}

void LevelDialogs::UpdateExitPage(float dt) {
  PageText(Dialog(2940), 0, 350, 1024, 25);
  PageText(Dialog(2943), 0, 370, 1024, 25);
  PageText(Dialog(2941), 358, 407, 100, 25);
  PageText(Dialog(2942), 566, 407, 100, 25);
  const std::string acted = Press({"exit_ok", "exit_cancel"}, dt);
  if (acted.empty()) return;
  pressedButton.clear();
  ShowAll({"exit_back", "exit_ok", "exit_cancel"}, false);
  if (acted == "exit_cancel") {
    exitShown = false;
    Freeze(false);
  } else {
    // exitShown stays set: the level left is over.
    ReturnToMainMenu();
    Freeze(false);
  }
}

void LevelDialogs::UpdateLevelCompletePage(float dt) {
  PageText(Dialog(2900), 0, 350, 1024, 25);
  PageText(Dialog(2901), 358, 407, 100, 25);
  PageText(Dialog(2902), 566, 407, 100, 25);
  const std::string acted = Press({"levelComplete_ok", "levelComplete_cancel"}, dt);
  if (acted.empty()) return;
  // Must be emptied before the statistics page takes over: with "levelComplete_ok" left in it,
  // Press would keep returning that name and "stats_ok" would never act.
  pressedButton.clear();
  ShowAll({"levelComplete_back", "levelComplete_cancel", "levelComplete_ok"}, false);
  if (acted == "levelComplete_cancel") {
    levelCompleteShown = false;
  } else {
    StartStatsScreen();
  }
  Freeze(false);
}

void LevelDialogs::UpdateLosePage(float dt) {
  PageText(Dialog(2910), 0, 350, 1024, 25);
  PageText(Dialog(2911), 0, 408, 1024, 25);
  const std::string acted = Press({"lose_dialog_ok"}, dt);
  if (acted.empty()) return;
  pressedButton.clear();
  Freeze(false);
  ShowAll({"lose_dialog_ok", "lose_dialog_back"}, false);
  ReturnToMainMenu();
}

void LevelDialogs::UpdateStatsPage(float dt, const LevelEndFigures& level) {
  char number[64];
  std::snprintf(number, sizeof number, "%i", static_cast<int>(level.rating));
  PageText(Dialog(2937) + StringToWide(number), 0, 450, 1024, 325);
  // Truncation splits the time: 125.7 gives 2 minutes with 5.7 left over, shown as 2:05 because
  // the format pads the seconds to two digits.
  const int minutes = static_cast<int>(level.levelTime * 0.016666668f);
  const int seconds = static_cast<int>(level.levelTime - 60.0f * static_cast<float>(minutes));
  std::snprintf(number, sizeof number, "%i:%.2i", minutes, seconds);
  PageText(Dialog(2930) + StringToWide(number), 0, 475, 1024, 325);
  std::snprintf(number, sizeof number, "%i/%i", level.completedCount, level.trapsCount);
  PageText(Dialog(2931) + StringToWide(number), 0, 500, 1024, 425);
  std::u16string medalLine;
  if (level.completedCount == level.trapsCount && level.levelTime < level.goldTime)
    medalLine = Dialog(2932) + Dialog(2934);
  else if (level.completedCount == level.trapsCount && level.levelTime < level.silverTime)
    medalLine = Dialog(2932) + Dialog(2933);
  medal = MedalFor(level);
  PageText(medalLine, 0, 525, 1024, 525);
  PageText(Dialog(2936), 0, 633, 1024, 525);
  const std::string acted = Press({"stats_ok"}, dt);
  if (acted != "stats_ok") return;
  // Acts once: the press is used up (the page stays flagged until the next
  // level start).
  pressedButton.clear();
  // Taken before ReturnToMainMenu, so the lookup below uses the level just played whatever that
  // call does to the current name.
  const std::string current = CurrentLevelName;
  MenuManager* menu = GetMenuManager();
  menu->SaveLevelResult("levels/" + current,
                        LevelResult{static_cast<int32_t>(level.levelTime), static_cast<int32_t>(level.rating),
                                    level.trapsCount, level.completedCount, medal});
  if (ZonePortalRecords.empty()) {
    // A level without zone portals ends the game.
    StartEndComics();
  } else {
    ReturnToMainMenu();
    menu->ShowStartGamePage();
    // The next level of the list; a level outside the list keeps the choice.
    const int index = menu->FindLevelIndex(current);
    if (index >= 0) menu->SelectLevel(index + 1);
  }
  Freeze(false);
}

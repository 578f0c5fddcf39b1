// The in-game interface's pages: help, exit, level complete, lose and the
// statistics screen; the way back to the main menu and the credits.
#include <cstdio>
#include <cstring>

#include "base/StringUtil.h"
#include "core/Config.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "core/TextTables.h"
#include "device/FrameClock.h"
#include "game/Menu.h"
#include "game/interface/GameInterface.h"
#include "scripts/ScriptInterface.h"
#include "world/LevelScoring.h"
#include "world/SceneRecords.h"
#include "world/TriggerActions.h"

namespace {

// The colour of dialog texts (A 255, R 101, G 24, B 0).
constexpr uint32_t kInterfaceTextColor = 0xFF651800u;

std::u16string Entry(int n) { return GetTextLineString("txt/dialogs.txt", n); }

void Show(std::initializer_list<const std::string*> names) {
  for (const std::string* n : names) siElementShow(*n);
}
void Hide(std::initializer_list<const std::string*> names) {
  for (const std::string* n : names) siElementHide(*n);
}

}  // namespace

void GameInterface::PageText(const std::u16string& text, float x, float y, float w, float h) {
  const float sx = ScreenWidth / 1024.0f, sy = ScreenHeight / 768.0f;
  if (ScripInterfaceManager* m = GetWidgetManager())
    m->AddScreenTextInRect(0, x * sx, y * sy, text, kInterfaceTextColor, w * sx, h * sy, 128);
}

void GameInterface::PageText(int entry, float x, float y, float w, float h) { PageText(Entry(entry), x, y, w, h); }

void GameInterface::ShowExitDialog() {
  exitShown = true;
  FreezeGameTime();
  Show({&exitBackName, &exitOkName, &exitCancelName});
}

void GameInterface::ShowLevelCompleteDialog() {
  levelCompleteShown = true;
  FreezeGameTime();
  Show({&levelCompleteBackName, &levelCompleteOkName, &levelCompleteCancelName});
  siElementHide(itemTextBackName);
}

void GameInterface::ShowLoseDialog() {
  if (loseShown) return;
  loseShown = true;
  FreezeGameTime();
  Show({&loseBackName, &loseOkName});
}

void GameInterface::StartHelpDialog(int number) {
  helpShown = true;
  Show({&helpOkName, &helpBackName});
  helpCloseTimer = 0.0f;
  // The entry is read into a buffer of 1024 units; a longer text is cut.
  char16_t text[1024];
  GetTextLine("txt/dialogs.txt", number, text, sizeof text / sizeof text[0]);
  helpText = text;
}

void GameInterface::CloseHelpDialog() {
  helpShown = false;
  Hide({&helpOkName, &helpBackName});
}

void GameInterface::StartStatsScreen() {
  HeroControlBlocked.store(1);
  statsShown = true;
  FreezeGameTime();
  Show({&statsBackName, &statsOkName});
  Hide({&medalIconName, &nextItemName, &prevItemName, &enemyIconName, &exitButtonName, &furyName,
        &itemTextBackName, &selectionName});
  for (const HudItem& item : items) siElementHide(item.imageName);
}

bool GameInterface::DialogPress(const std::vector<const std::string*>& buttons) {
  bool ours = pressedButton.empty();
  for (const std::string* b : buttons) ours = ours || pressedButton == *b;
  // A HUD press still pending when the page opened is dropped: the page
  // acts only on its own buttons.
  if (!ours) pressedButton.clear();
  if (pressedButton.empty()) {
    const bool pressNow = MouseState.b1Down && !PrevMouseState.b1Down;
    for (const std::string* b : buttons) {
      if (!IsMouseOverElement(*b)) continue;
      if (pressNow) {
        pressTimer = 0.2f;
        pressedButton = *b;
      } else {
        imageSetSetCurrent(*b, 1);
      }
      break;
    }
  }
  if (pressedButton.empty()) return false;
  pressTimer -= UnscaledFrameTime.load();
  imageSetSetCurrent(pressedButton, 2);
  return pressTimer < 0.0f;
}

void GameInterface::UpdateHelpPage(float dt) {
  const float sx = ScreenWidth / 1024.0f, sy = ScreenHeight / 768.0f;
  if (ScripInterfaceManager* m = GetWidgetManager()) {
    m->AddScreenTextInRect(font20, 437 * sx, 490 * sy, GetTextLineString("txt/system.txt", 50), kInterfaceTextColor,
                           150 * sx, 1000 * sy, 128);
    m->AddScreenText(font12, 295 * sx, 265 * sy, helpText, kInterfaceTextColor, 744 * sx, 20 * sy, 128);
  }
  if (helpCloseTimer > 0.0f) {
    imageSetSetCurrent(helpOkName, 2);
    helpCloseTimer -= dt;
    if (helpCloseTimer <= 0.0f) CloseHelpDialog();
  } else if (IsMouseOverElement(helpOkName)) {
    imageSetSetCurrent(helpOkName, 1);
    if (MouseState.b1Click) helpCloseTimer = 0.1f;
  } else {
    imageSetSetCurrent(helpOkName, 0);
  }
}

bool GameInterface::TwoButtonPress(const std::string& ok, const std::string& cancel, bool* okPressed) {
  imageSetSetCurrent(ok, 0);
  imageSetSetCurrent(cancel, 0);
  if (!DialogPress({&ok, &cancel})) return false;
  *okPressed = pressedButton == ok;
  pressedButton.clear();
  return true;
}

void GameInterface::UpdateExitPage() {
  PageText(2940, 0, 350, 1024, 25);
  PageText(2943, 0, 370, 1024, 25);
  PageText(2941, 358, 407, 100, 25);
  PageText(2942, 566, 407, 100, 25);
  bool ok = false;
  if (!TwoButtonPress(exitOkName, exitCancelName, &ok)) return;
  if (ok)
    ReturnToMainMenu();  // the exit flag stays set
  else
    exitShown = false;
  Hide({&exitBackName, &exitOkName, &exitCancelName});
  UnfreezeGameTime();
}

// Its OK opens the statistics screen and then releases game time, so that
// screen runs with time going on (the one of the level's own end runs frozen).
void GameInterface::UpdateLevelCompletePage() {
  PageText(2900, 0, 350, 1024, 25);
  PageText(2901, 358, 407, 100, 25);
  PageText(2902, 566, 407, 100, 25);
  bool ok = false;
  if (!TwoButtonPress(levelCompleteOkName, levelCompleteCancelName, &ok)) return;
  if (ok)
    StartStatsScreen();
  else
    levelCompleteShown = false;
  Hide({&levelCompleteBackName, &levelCompleteOkName, &levelCompleteCancelName});
  UnfreezeGameTime();
}

void GameInterface::UpdateLosePage() {
  PageText(2910, 0, 350, 1024, 25);
  PageText(2911, 0, 408, 1024, 25);
  imageSetSetCurrent(loseOkName, 0);
  if (!DialogPress({&loseOkName})) return;
  pressedButton.clear();
  UnfreezeGameTime();
  Hide({&loseOkName, &loseBackName});
  ReturnToMainMenu();
}

// The medal needs a perfect rating. The rating is a sum of float shares that
// lands a hair above or below 100 for some action counts, so "perfect" is
// taken within a hundredth: 99.99 and up.
static bool PerfectRating(float rating) { return rating >= 99.99f; }

void GameInterface::UpdateStatsPage() {
  char number[64];
  std::snprintf(number, sizeof number, "%i", static_cast<int>(rating));
  PageText(Entry(2937) + StringToWide(number), 0, 450, 1024, 325);
  const int minutes = static_cast<int>(levelTime * 0.016666668f);
  std::snprintf(number, sizeof number, "%i:%.2i", minutes, static_cast<int>(levelTime - 60.0f * minutes));
  PageText(Entry(2930) + StringToWide(number), 0, 475, 1024, 325);
  std::snprintf(number, sizeof number, "%i/%i", completedCount, LevelTrapsCount);
  PageText(Entry(2931) + StringToWide(number), 0, 500, 1024, 425);
  std::u16string medalLine;
  if (completedCount == LevelTrapsCount && levelTime < LevelGoldTime) {
    medalLine = Entry(2932) + Entry(2934);
    if (PerfectRating(rating)) medal = 2;
  } else if (completedCount == LevelTrapsCount && levelTime < LevelSilverTime) {
    medalLine = Entry(2932) + Entry(2933);
    if (PerfectRating(rating)) medal = 1;
  }
  PageText(medalLine, 0, 525, 1024, 525);
  PageText(2936, 0, 633, 1024, 525);
  imageSetSetCurrent(statsOkName, 0);
  if (!pressedButton.empty()) {
    pressTimer -= UnscaledFrameTime.load();
    if (pressedButton == statsOkName) {
      imageSetSetCurrent(statsOkName, 2);
      if (pressTimer < 0.0f) {
        // The screen acts once; it stays up with its press until the next
        // level rebuilds the interface.
        if (statsActed) return;
        statsActed = true;
        const std::string level(CurrentLevelName, strnlen(CurrentLevelName, sizeof CurrentLevelName));
        MenuManager* menu = GetMenuManager();
        menu->SaveLevelResult(level, static_cast<int>(levelTime), static_cast<int>(rating), LevelTrapsCount,
                              completedCount, medal);
        if (!ZonePortalRecords.empty()) {
          ReturnToMainMenu();
          menu->ShowStartGamePage();
          // An unknown level keeps the selection as it is.
          const int index = menu->FindLevelIndex(level);
          if (index >= 0) menu->SelectLevel(index + 1);
        } else {
          StartEndComics();
        }
        UnfreezeGameTime();
        return;
      }
    }
  }
  if (IsMouseOverElement(statsOkName)) {
    imageSetSetCurrent(statsOkName, 1);
    if (MouseState.b1Down && !PrevMouseState.b1Down) {
      pressTimer = 0.2f;
      pressedButton = statsOkName;
    }
  }
}

void ReturnToMainMenu() { EnterMenuFromPlay(); }

void OpenCreditsFromScript() {
  MenuState = 6;
  MenuManager* menu = GetMenuManager();
  menu->Build();
  menu->ShowMainPage();
  menu->ShowCreditsPage();
}

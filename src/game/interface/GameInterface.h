// The in-game interface: the HUD band over the running level (rage bar, item
// bar with its arrows, exit button, medal and enemy icons, the time, action
// and rating counters, the hint line), the help, exit, level-complete and
// lose dialogs and the statistics screen. It draws nothing itself: it makes
// named widgets once, then shows, hides, moves and recolours them by name and
// queues one-frame texts with the widget manager. One object per level.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

struct lua_State;

// One item of the HUD's item bar.
struct HudItem {
  std::string name;
  std::string imageName;      // the element that shows the item
  std::u16string displayText; // dialogs entry textNumber
  uint32_t textNumber = 0;
  std::u16string descriptionText;  // dialogs entry textNumber + 1000
  uint32_t descriptionNumber = 0;
};

// The values of the saved record, as read and checked before any is taken.
struct GameInterfaceRecord;

class GameInterface {
 public:
  GameInterface();
  ~GameInterface();
  GameInterface(const GameInterface&) = delete;
  GameInterface& operator=(const GameInterface&) = delete;

  // Reads "rage_down_speed" of "scripts/gameSettings.xml" into rageDownSpeed.
  void LoadRageSettings();
  // Entry n of "txt/dialogs.txt", read once per object and kept (a missing
  // entry stays empty for the object's life).
  const std::u16string& GetDialogText(int n);

  // One step of the interface (the game step, or once per frame while the
  // game is frozen by a dialog).
  void Update();

  // Rating rules.
  void IncComplitedActions();
  void AddRage(float amount);
  bool AllActionsCompleted() const;
  bool ActionsNearlyCompleted() const;
  void DisableAutoEndLevel() { autoEndLevel = false; }

  // The cursor lies inside the element's rectangle (edges included).
  bool IsMouseOverElement(const std::string& name) const;

  // Items, selection, hint line and enemy icon.
  void AddItem(const std::string& name, uint32_t textNumber);
  void DeleteItem(const std::string& name);
  bool IsItemSelected(const std::string& name) const { return selectedItem.name == name; }
  std::string GetSelectedItemName() const { return selectedItem.name; }
  void ClearSelectedItem() { selectedItem = HudItem(); }
  void SetHintLine(int number);
  void SetHintText(const std::u16string& text) { hintText = text; }
  void SetEnemyIcon(const std::string& name);

  // Dialogs and the statistics screen.
  void ShowExitDialog();
  void ShowLevelCompleteDialog();
  void ShowLoseDialog();
  void StartHelpDialog(int number);
  void CloseHelpDialog();
  bool IsHelpDialogShown() const { return helpShown; }
  void StartStatsScreen();

  // The record inside the hero-state file: its own archive on the stream.
  bool Save(std::ostream& out) const;
  // Reads the record and takes it. A damaged or short record is logged with
  // `source` and leaves this object cleared as a fresh one (no items, no
  // selection, counters at their start values); false then.
  bool Load(std::istream& in, const char* source = "hero state");

  // Fields (the order of the level's data).
  float nearlyDoneTime = 0.0f;
  std::string hudBackName = "Hud_back";
  float levelTime = 0.0f;
  int font20 = -1, font12 = -1, font30 = -1;
  float rage = 0.0f;
  int comboCount = 0;
  float rating = 0.0f;
  float shownRating = 0.0f;
  float ratingChangeAge = 100.0f;
  float rageDownSpeed = 0.01f;
  std::string furyName = "Hud_Fury";
  std::string nextItemName = "Hud_next_item";
  std::string prevItemName = "Hud_prev_item";
  std::string exitButtonName = "Hud_exit_button";
  std::string medalIconName = "hud_medal_icon";
  std::string selectionName = "Hud_selection_item";
  std::u16string hintText;
  std::string enemyIconName = "Hud_enemy_icon";
  std::string pressedButton;
  float pressTimer = 0.0f;
  std::vector<HudItem> items;
  float itemScroll = 0.0f;
  float itemScrollTarget = 0.0f;
  std::map<int, std::u16string> dialogTexts;
  int completedCount = 0;
  float levelWinTime = 0.0f;
  bool levelWinStarted = false;
  std::string helpBackName = "help_back", helpOkName = "help_ok";
  std::u16string helpText;
  float helpCloseTimer = 0.0f;
  bool helpShown = false;
  std::string levelCompleteBackName = "levelComplete_back", levelCompleteOkName = "levelComplete_ok",
              levelCompleteCancelName = "levelComplete_cancel";
  bool levelCompleteShown = false;
  HudItem selectedItem;
  std::string loseBackName = "lose_dialog_back", loseOkName = "lose_dialog_ok";
  bool loseShown = false;
  bool statsShown = false;
  std::string statsOkName = "stats_ok", statsBackName = "stats_back";
  bool exitBlinkOn = true;
  float exitBlinkTimer = 0.0f;
  int exitBlinkCount = 0;
  std::string itemTextBackName = "itemText_back";
  float goldBlinkTimer = 0.0f;
  bool goldBlinkOn = false;
  float silverBlinkTimer = 0.0f;
  bool silverBlinkOn = false;
  bool exitShown = false;
  std::string exitBackName = "exit_back", exitOkName = "exit_ok", exitCancelName = "exit_cancel";
  int medal = 0;
  bool autoEndLevel = true;

 private:
  void CreateElements();
  // Rating: one completed action worth 50 / N, and the chain bonus.
  void AddActionRating(bool chained);
  void AddTimeBonus();

  // Steps of Update.
  void DrawCounters(float dt);
  void UpdateRatingCounter(float dt);
  void UpdateLevelEnd(float dt);
  void ClampItemScroll(float dt);
  void LayOutItems();
  void UpdateFuryBar();
  void UpdateMedalIcon(float dt);
  void DrawHintLine();
  void UpdateHudButtons(float dt);
  void UpdateItemClicks();
  void UpdateTooltip(float dt);
  void UpdateHudPress(float dt);
  void UpdateSelectedHint();

  // Dialog pages.
  void UpdateHelpPage(float dt);
  void UpdateExitPage();
  void UpdateLevelCompletePage();
  void UpdateLosePage();
  void UpdateStatsPage();
  // The press handling of a dialog page: a new press over one of `buttons`
  // starts its 0.2 s animation; true when the pressed button's time ran out
  // this update (pressedButton names it).
  bool DialogPress(const std::vector<const std::string*>& buttons);
  // DialogPress of an OK and a cancel button (both drawn idle first); when
  // it acts, *okPressed tells which and the press is cleared.
  bool TwoButtonPress(const std::string& ok, const std::string& cancel, bool* okPressed);
  void PageText(int entry, float x, float y, float w, float h);
  void PageText(const std::u16string& text, float x, float y, float w, float h);

  void TakeRecord(const GameInterfaceRecord& record);
  void ClearToFresh();
  bool escapeWasDown = false;
  // The statistics screen has saved the result and left the level.
  bool statsActed = false;
};

// The one object: made on first use (then its rage settings read).
GameInterface* GetGameInterface();
// The object, or null when none exists (no object is made).
GameInterface* FindGameInterface();
// Deletes the object (its widgets stay registered by name).
void DestroyGameInterface();
// Entry n of "txt/dialogs.txt" through the object's cache.
std::u16string GetDialogText(int n);

// The hero-state file's part: Save of the object; with apply false the
// record is only read and checked; with apply true a fresh object is made
// and takes it (a damaged record leaves a fresh, cleared object).
bool SaveGameInterfaceState(std::ostream& out);
bool LoadGameInterfaceState(std::istream& in, bool apply);

// Game time frozen by a dialog (the frozen-game path of the game worker).
bool GameTimeFrozen();
void FreezeGameTime();
void UnfreezeGameTime();

// Leaves the running level for the front-end menu.
void ReturnToMainMenu();
// The script function "StartCredits": the menu's credits page over the
// main page.
void OpenCreditsFromScript();

// The interface's script functions.
void RegisterGameInterfaceFunctions(lua_State* L);

// The process-wide values the interface keeps across objects (tests start
// from them): the rating sound reference, the rating blink timer, the item
// image counter and the tooltip alpha.
void ResetGameInterfaceStatics();

// The in-game interface: the HUD band over the running level (rage bar, item
// bar with its arrows, exit button, medal and enemy icons, time, action and
// rating counters, hint line) and the flags of its dialog pages. It draws
// nothing itself: at construction it creates named widgets on the widget
// layer and afterwards shows, hides, moves and recolours them by name and
// queues one-frame texts. One object per level: made by the first
// GetGameInterface of a level, destroyed at the next level start or load.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "game/LevelDialogs.h"

struct lua_State;

// One item of the HUD's item bar.
struct HudItem {
  std::string name;
  std::string imageName;        // the static image that shows the item
  std::u16string displayText;   // entry textNumber of "txt/dialogs.txt"
  uint32_t textNumber = 0;
  std::u16string descriptionText;  // entry textNumber + 1000
  uint32_t descriptionNumber = 0;
};

// What the interface asks of the game around it (entities live above it),
// bound at start-up. Unbound, the hero has no behaviour (type -1) and the
// partner plays nothing.
struct GameInterfaceHooks {
  // Behaviour type of the hero (entity 0; -1 without one).
  int32_t (*heroBehaviourType)() = nullptr;
  // Animation the entity with ID 9 plays (empty without one).
  std::string (*partnerAnimation)() = nullptr;
  // The hero's win: plays "level_win", faces it to the angle and returns its
  // position (engine units) for the camera.
  bool (*startHeroWin)(float facing, float position[3]) = nullptr;
};
void SetGameInterfaceHooks(const GameInterfaceHooks& hooks);

// Whether a level's rating earns the medal its time allows: a perfect run
// (every action done, every chain kept, the time bonus) is 100 in exact
// arithmetic, but the sums of its float steps land a few millionths on
// either side of 100 for many action counts; anything from 99.99 up counts.
bool RatingEarnsMedal(float rating);

class GameInterface {
 public:
  GameInterface();
  ~GameInterface() = default;
  GameInterface(const GameInterface&) = delete;
  GameInterface& operator=(const GameInterface&) = delete;

  // The per-step update: dialog pages, counters, rating, level clock and
  // end, rage bar, item bar, medal icon, hint line and HUD buttons.
  void Update();

  // Rating rules: one completed action, and one done with rage.
  void IncComplitedActions();
  void AddRage(float amount);
  bool AllActionsCompleted() const;
  bool ActionsNearlyCompleted() const;
  void DisableAutoEndLevel() { autoEndLevel = false; }
  bool IsMouseOverElement(const std::string& name) const;

  // Items, selection and hints.
  void AddItem(const std::string& name, uint32_t textNumber);
  void DeleteItem(const std::string& name);
  bool IsItemSelected(const std::string& name) const { return selectedItem.name == name; }
  const std::string& GetSelectedItemName() const { return selectedItem.name; }
  void ClearSelectedItem() { selectedItem = HudItem(); }
  void SetHintLine(int32_t textNumber);
  void SetHintText(const std::u16string& text) { hintText = text; }
  void SetEnemyIcon(const std::string& name);
  void LayOutItems();

  // Entry n of "txt/dialogs.txt", cached per object (a missing entry stays empty).
  const std::u16string& GetDialogText(int32_t n);

  // The dialog pages (help, exit, level complete, lose, statistics) are the
  // level dialogs' (GetLevelDialogs); these open them.
  void StartHelpDialog(uint32_t textNumber);
  void ShowLoseDialog();
  void StartStatsScreen();
  void ShowExitDialog();
  void ShowLevelCompleteDialog();
  void StartCredits();

  // The interface's record in the hero state file. Save writes it; Load
  // reads it into this (fresh) object: false, with a log row naming the
  // stream's part, when the record is damaged or cut, and the object is then
  // left cleared (no items, no selection, counters as new).
  bool Save(std::ostream& out) const;
  bool Load(std::istream& in);

  // Fields (see the constructor for the initial values).
  float nearlyDoneTime = 0.0f;
  std::string hudBackName = "Hud_back";
  float levelTime = 0.0f;
  int32_t font20 = 0, font12 = 0, font30 = 0;
  float rage = 0.0f;
  int32_t comboCount = 0;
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
  std::map<int32_t, std::u16string> dialogTexts;
  int32_t completedCount = 0;
  float levelWinTime = 0.0f;
  bool levelWinStarted = false;
  HudItem selectedItem;
  bool exitBlinkOn = true;
  float exitBlinkTimer = 0.0f;
  int32_t exitBlinkCount = 0;
  std::string itemTextBackName = "itemText_back";
  float goldBlinkTimer = 0.0f;
  bool goldBlinkOn = false;
  float silverBlinkTimer = 0.0f;
  bool silverBlinkOn = false;
  bool autoEndLevel = true;
  // Set by the dialog pages while they hold the game with time stopped: the
  // game worker then keeps this update running once a frame.
  std::atomic<uint8_t> dialogHoldsGame{0};

 private:
  void CreateElements();
  void LoadRageSettings();
  void DrawCounters(float dt);
  void UpdateRatingCounter(float dt);
  void UpdateLevelEnd(float dt);
  void UpdateFuryBar();
  void UpdateMedalIcon(float dt);
  void UpdateHudButtons(float dt);
  void HandleItemClicks();
  void UpdateTooltip(float dt);
  void UpdateSelectedItemHint();
  // Rating for one completed action and the chain bonus; false (nothing
  // changed) for a level that needs no actions.
  bool AddActionRating(bool chained);
  void AddTimeBonus();
  // What the statistics page shows of this level.
  LevelEndFigures EndFigures() const;

  bool escapeWasDown = false;
};

// The interface of the running level, made on first use.
GameInterface* GetGameInterface();
// Deletes it (the widgets it made stay with the widget manager).
void DestroyGameInterface();
// The number the next item image is named with (process-wide).
uint32_t NextHudItemImageNumber();

// Binds the interface's script functions and those of the hero's orders.
void RegisterGameInterfaceFunctions(lua_State* L);

// The hero state file's part (the saved-game code calls these): writes the
// record; reads it into a fresh interface (apply) or only checks it. False,
// with a log row, for a damaged part; the interface is then fresh and empty.
bool SaveGameInterfaceState(std::ostream& out);
bool LoadGameInterfaceState(std::istream& in, bool apply);

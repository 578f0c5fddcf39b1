// The front-end menu: one object that builds every page of the game's menu on
// the widget layer (main page, level choice, player profiles with their
// dialogs, settings with key binding, saved games), reacts to the events of
// its controls, keeps the current player and the level list, and shows the
// comics between the menu and the first level.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "scripts/interface/SIInterfaceElement.h"

class ComicsPlayer;

// One level of the level choice page ("scripts/levels.xml").
struct LevelEntry {
  std::string levelPath;
  std::string icon;
  std::string iconInactive;
  std::string iconElement;
  std::u16string upText;
  std::u16string downText;
  std::string ratingElement;
  std::string timeElement;
  std::string actionElement;
  std::string goldCupElement;
  // Where the thumbnail is now: left, top, right, bottom in screen fractions.
  float iconRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool passed = false;
  // time, rating, actionsRequired, actionsDone, award
  int32_t results[5] = {-1, -1, -1, -1, 0};
  std::string textBackElement;
};

class MenuManager {
 public:
  MenuManager();
  ~MenuManager();
  MenuManager(const MenuManager&) = delete;
  MenuManager& operator=(const MenuManager&) = delete;

  // --- the object and its build ---
  void Build();
  void DestroyElements();

  // --- pages and dialogs ---
  void HideAllPages();
  void ShowMainPage();
  void ShowProfilesPage();
  void ShowSettingsPage();
  void ShowStartGamePage();
  void ShowCreditsPage();
  void StartIntroComics();
  void PlayEndComics();
  void ShowCreateProfileDialog();
  void ShowSelectProfileDialog();
  void ShowDeleteProfileDialog();
  void ShowPlayerExistDialog();
  void SetButtonsInputActive(bool on);
  void HighlightButton(const std::string& buttonName, bool on);
  void CenterTextInParent(const std::string& elementName);
  // Leaves the menu for play; noResume: the Escape handling resumed the
  // sounds itself.
  void Close(bool noResume);
  // Once per frame while the menu is up.
  void Update();

  // --- the saved-game page (slots 1 to 12) ---
  void ShowSavesPage();
  // The slot of the selected row of the slot list (1 to 12).
  int32_t SelectedSaveSlot() const;
  // Saves the running game into the selected slot; false when nothing could
  // be saved (no level, or the slot could not be written).
  bool SaveIntoSelectedSlot();
  // Asks the frame to load the selected slot and closes the menu; false
  // when the slot holds no saved game.
  bool LoadSelectedSlot();
  // Rewrites the captions of the slot list from the slot headers.
  void RefreshSaveSlotList();

  // --- controls (buttons, bars, check boxes) and their events ---
  void CreateButtons();
  void CreateBars();
  void CreateCheckBoxes();
  static void OnElementEvent(SIInterfaceElement* element, int code);

  // --- key binding ---
  void OnKeyButtonClicked(SIInterfaceElement* button);
  void BeginKeyCapture(int slot);
  // The capture step of Update: true when a key was bound this frame.
  bool KeyCaptureStep();
  // The key buttons of the settings page, one per bindable action.
  void CreateKeyButtons();

  // --- profiles ---
  void ScanProfiles();
  void SetCurrentPlayer(const std::u16string& name);
  void LoadCurrentPlayer();
  void DeleteSelectedPlayer();
  bool PlayerExists(const std::u16string& name) const;
  void CreateDialogTexts();
  void SaveCurrentPlayer();
  bool LoadLevelResult(const std::string& levelPath, int32_t& time, int32_t& rating, int32_t& actionsRequired,
                       int32_t& actionsDone, int32_t& award);
  void SaveLevelResult(const std::string& levelPath, int32_t time, int32_t rating, int32_t actionsRequired,
                       int32_t actionsDone, int32_t award);

  // --- levels ---
  void BuildLevelPage();
  bool IsLevelAvailable(int index) const;
  void SelectLevel(int index);
  void NextLevel();
  void PrevLevel();
  // Target rectangle of entry `index`: x1, y1, x2, y2 in screen fractions.
  void ComputeLevelEntryRect(int index, float rect[4]) const;
  void RefreshLevelResults();
  // Index of the entry whose level is "levels/" + name, -1 when none is.
  int FindLevelIndex(const std::string& name) const;
  void StartSelectedLevel();
  // The per-frame step of the level choice page (Update, page 10).
  void UpdateLevelPage(float frameTime);

  // Fields, in the order of the menu object's record.
  bool creditsRunning = false;
  bool menuActive = true;
  bool mainPageUp = false;
  // A load of slot loadSlot the frame serves (RunPendingMenuLoad).
  bool loadRequested = false;
  int32_t loadSlot = -1;
  int32_t bindingSlot = 128;
  std::string profileFolder;
  std::string playerName;
  std::string mainBackName = "MainMenuBack";
  std::string settingsBackName = "SettingsBack";
  std::string startGameBackName = "StartGameBack";
  std::string profilesBackName = "ProfilesBack";
  std::string dialogBackName = "DialogBack";
  std::string buttonPrefix = "NameButton";
  std::string textPrefix = "MenuText";
  std::string textEditPrefix = "MenuTextEdit_";
  std::string switcherPrefix = "MenuSwitcher_";
  std::string listPrefix = "MenuList_";
  std::string barPrefix = "MenuBar_";
  std::string checkPrefix = "MenuCheck_";
  std::string playerExistBackName;
  int32_t buttonCount = -1;
  int32_t pageId = 13;
  std::vector<std::string> buttonNames;
  std::vector<std::string> switcherNames;
  std::vector<std::string> barNames;
  std::vector<std::string> checkNames;
  std::vector<std::string> dialogTextNames;
  std::vector<LevelEntry> levels;
  int32_t selectedLevel = 0;
  std::unique_ptr<ComicsPlayer> comics;
};

// Page ids of MenuManager::pageId.
constexpr int32_t kMenuPageNone = 0;
constexpr int32_t kMenuPageMain = 1;
constexpr int32_t kMenuPageProfiles = 2;
constexpr int32_t kMenuPageCredits = 5;
constexpr int32_t kMenuPageSettings = 6;
constexpr int32_t kMenuPageSaves = 7;
constexpr int32_t kMenuPageStartGame = 10;
constexpr int32_t kMenuPageIntroComics = 11;
constexpr int32_t kMenuPageEndComics = 12;
constexpr int32_t kMenuPageInitial = 13;

// The one menu object, made (and built) on first use.
MenuManager* GetMenuManager();
// True once GetMenuManager has made the object.
bool MenuManagerExists();
// Tests: deletes the object (the next GetMenuManager makes a new one).
void DestroyMenuManagerForTests();

// Known player names, sorted by their 16-bit characters.
extern std::set<std::u16string> ProfileNames;
// The current player has finished the game ("GameEnded" in the profile).
extern std::atomic<uint8_t> GameEnded;
// Caption colour of the menu and the in-game pages, A R G B on 0..255.
extern const SIColor InterfaceTextColor;
extern const SIColor InterfaceHighlightColor;
// Limits the click sound of the effects volume bar.
extern float BarClickTimer;

// The largest number of profiles the menu adds itself.
constexpr size_t kMaxProfiles = 10;
// A player name is a path segment of the profile folder: true when `name`
// is safe as one (1 to 10 characters, no separator, no control character,
// not "." or "..", no leading or trailing blank).
bool IsValidPlayerName(const std::u16string& name);
// The profile folder of the user data folder ("Profile/", ending in '/').
std::string ProfileRootFolder();
// Deletes `folder` (ending in a separator) with everything in it, only when
// it lies inside the profile root folder; false when refused or missing.
bool DeleteFolderTree(const std::string& folder);

// The switch from the running level to the menu (Escape in play, and the
// in-game interface's way back): keeps the time away from being counted,
// copies the frame as the menu background, silences the sounds, builds the
// menu on its main page and sets MenuState 1.
void EnterMenuFromPlay();
// The menu built afresh on its main page, MenuState 1 and the menu's music.
void OpenMenuMainPage();
// The script function "StartEndComics": the menu with the end comics.
void StartEndComics();

void CloseOverlayPage();
void CloseMenuTextFile();
void CloseVolumePage();
void ReleaseMenuPicture();
void ReleaseMenuPageTextures();

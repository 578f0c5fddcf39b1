// The front-end menu: one object, built on the widget layer, with the main
// page (start game, profile, settings, exit), the level choice page, the
// player profile page with its dialogs and the settings page. It holds the
// current player's name and profile folder and the level list, and reacts to
// the events of its elements. Every element is addressed by name: a fixed
// prefix followed by a role ("NameButton" + "start_game").
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "LUA/SIInterfaceElement.h"
#include "game/LevelList.h"

class ComicsPlayer;

// Captions, labels, dialog texts, the profile list and the level texts.
extern const SIColor InterfaceTextColor;
// A caption under the mouse swings towards this colour.
extern const SIColor InterfaceHighlightColor;

// The known player names, sorted by their UTF-16 units.
extern std::set<std::u16string> ProfileNames;
// The current player has finished the game ("GameEnded" in the player folder).
extern uint8_t GameEnded;
// Limits the click sound of the effects bar.
extern float BarClickTimer;

// Page ids.
enum MenuPage : int32_t {
  kPageNone = 0,
  kPageMain = 1,
  kPageProfiles = 2,
  kPageSaveGame = 3,
  kPageLoadGame = 4,
  kPageCredits = 5,
  kPageSettings = 6,
  kPageStartGame = 10,
  kPageIntroComics = 11,
  kPageEndComics = 12,
  kPageNotShownYet = 13,
};

class MenuManager {
 public:
  // Builds every element; then the main page, or the profile page with the
  // create dialog when no player could be loaded. With `showPage` false
  // nothing is shown (a level named on the command line starts instead).
  explicit MenuManager(bool showPage = true);
  ~MenuManager();
  MenuManager(const MenuManager&) = delete;
  MenuManager& operator=(const MenuManager&) = delete;

  bool creditsRunning = false;
  bool menuActive = true;
  bool mainPageUp = false;
  // A load of save slot loadSlot asked for by the menu; the frame serves it.
  std::atomic<uint8_t> loadRequested{0};
  int32_t loadSlot = -1;
  int32_t bindingSlot = 128;  // action slot waiting for a key, 128 for none
  std::string profileFolder;  // the current player's folder, ending in '/'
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
  int32_t pageId = kPageNotShownYet;
  std::vector<std::string> buttonNames;
  std::vector<std::string> switcherNames;
  std::vector<std::string> barNames;
  std::vector<std::string> checkNames;
  std::vector<std::string> dialogTextNames;
  std::vector<LevelEntry> levels;
  int32_t selectedLevel = 0;
  // The comics the menu shows: the opening comics after every build, the end
  // comics from StartEndComics.
  std::unique_ptr<ComicsPlayer> comics;
  // Made while a level named on the command line starts: play begins when
  // that level has loaded, without a page of the menu.
  bool awaitingCommandLineLevel = false;

  // --- building ---
  void Build();
  void DestroyElements();
  void CreateButtons();
  // The key buttons of the settings page, one per action that has a
  // description file; their child texts show the bound keys.
  void CreateKeyButtons();
  void CreateBars();
  void CreateCheckBoxes();
  void CreateDialogTexts();
  void BuildLevelPage();

  // --- pages ---
  void HideAllPages();
  void ShowMainPage();
  // The main page; without any player the profile page and its create
  // dialog instead, so that the first player cannot be skipped.
  void ShowStartPage();
  void ShowProfilesPage();
  void ShowSettingsPage();
  void ShowStartGamePage();
  void ShowCreditsPage();
  // The save page (a level is loaded and resumable) or the load page (no
  // level load pending): the sprite menu's page with the save slots; its
  // back button and its action lead back to the main page.
  void ShowSaveLoadPage(bool save);
  void StartIntroComics();
  void PlayEndComics();
  void ShowCreateProfileDialog();
  void ShowSelectProfileDialog();
  void ShowDeleteProfileDialog();
  void ShowPlayerExistDialog();
  void SetButtonsInputActive(bool on);
  void HighlightButton(const std::string& buttonName, bool on);
  void CenterTextInParent(const std::string& name);
  // Leaves the menu for play; noResume when the caller resumed the sounds.
  void Close(bool noResume);
  // Once per frame while the menu is up (with the frame's time).
  void Update();
  void Update(float dt);

  // --- events ---
  static void OnElementEvent(SIInterfaceElement* element, int code);
  void HandleEvent(SIInterfaceElement* element, int code);

  // --- profiles ---
  void ScanProfiles();
  void SetCurrentPlayer(const std::u16string& name);
  void LoadCurrentPlayer();
  void SaveCurrentPlayer();
  void DeleteSelectedPlayer();
  bool PlayerExists(const std::u16string& name) const;

  // --- levels ---
  bool IsLevelAvailable(int index) const;
  void SelectLevel(int index);
  void NextLevel();
  void PrevLevel();
  void ComputeLevelEntryRect(int index, float rect[4]) const;
  void RefreshLevelResults();
  // The index of the entry whose level is "levels/" + name; -1 for none.
  int FindLevelIndex(const std::string& name) const;
  void StartSelectedLevel();
  // Closes the menu and starts a new game on the entry's level.
  void LaunchLevel(int index);
  bool LoadLevelResult(const std::string& levelPath, LevelResult& out) const;
  void SaveLevelResult(const std::string& levelPath, const LevelResult& result);

  // --- key binding ---
  void OnKeyButtonClicked(SIInterfaceElement* button);
  void BeginKeyCapture(int slot);
  // One step of the key capture with the key code pressed now (0 for none).
  void CaptureKey(uint8_t code);

 private:
  void UpdateLevelPage(float dt);
  // The comics pages: fades, skips on a click (or any key at the end) and
  // what follows the last page.
  void UpdateComics(float dt);
  // Shows or hides the button of the role with its caption.
  void ShowButton(const std::string& role, bool on);
  // Sets pageId and says so in the engine log.
  void ShowPage(int32_t id);
  void ShowDialog(const std::string& back, const std::vector<std::string>& roles, const std::string& textName);
  std::string Role(const std::string& name, const std::string& prefix) const;
};

// The one menu, made (and built) on the first call.
MenuManager* GetMenuManager();
// The menu that the events of menu elements reach (the newest made).
MenuManager* MenuEventTarget();
// The menu if it has been made, else null (nothing is built).
MenuManager* FindMenuManager();
// Forgets the menu (its elements stay with the widget manager); the next
// GetMenuManager makes a new one.
void DestroyMenuManager();

// From the running level back to the front-end menu: the frame becomes the
// menu background, the sounds are held, the menu is built and its main page
// shown, the menu music chosen and MenuState set to 1.
void ReturnToMainMenu();
// A new game: the game-state globals of a new game are cleared, the working
// save slot emptied, the calendar and play clock reset and the level
// requested (relative to "levels/").
void StartNewGame(const std::string& level);
// The end of the game: the menu is rebuilt with its main page and plays the
// end comics, after which the credits run.
void StartEndComics();

void CloseOverlayPage();
void ClosePageScreen();
void CloseMenuTextFile();
void CloseVolumePage();
void ReleaseMenuPicture();
void ReleaseMenuPageTextures();

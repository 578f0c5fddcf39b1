// The front-end menu and the older sprite menu, as the main loop drives them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class MenuManager {
 public:
  uint8_t subPageShown = 0;  // byte 0
  uint8_t open = 0;          // byte 1
  uint8_t mainPageShown = 0; // byte 2
  void Build();
  void ShowMainPage();
  void Close(bool fromEscape);
  // Once per frame while the menu is up.
  void Update();
  uint8_t newGameStarted = 0;
  // A load the menu asked for: the frame loads slot loadSlot and clears the flag.
  uint8_t loadRequested = 0;
  int32_t loadSlot = 0;

  // Calls of the in-game interface that the menu pages answer (stand-ins
  // until the pages exist: each leaves a log row).
  void ShowStartGamePage();
  void ShowCreditsPage();
  // Index of the level in the level list, -1 when it is not listed.
  int FindLevelIndex(const std::string& levelName);
  void SelectLevel(int index);
  // The player's result of a finished level (seconds, rating, actions
  // needed and done, medal: 0 none, 1 silver, 2 gold).
  void SaveLevelResult(const std::string& levelName, int seconds, int rating, int actionsNeeded, int actionsDone,
                       int medal);
};
MenuManager* GetMenuManager();

// The switch from the running level to the menu (Escape in play, and the
// in-game interface's way back): keeps the time away from being counted,
// copies the frame as the menu background, silences the sounds, builds the
// menu on its main page and sets MenuState 1.
void EnterMenuFromPlay();
// The comics after the last level (stand-in: a log row).
void StartEndComics();

void CloseOverlayPage();
void ClosePageScreen();
void CloseMenuTextFile();
void CloseVolumePage();
void ReleaseMenuPicture();
void ReleaseMenuPageTextures();

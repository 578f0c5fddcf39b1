// The front-end menu and the older sprite menu, as the main loop drives them.
#pragma once

#include <atomic>
#include <cstdint>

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
};
MenuManager* GetMenuManager();

void CloseOverlayPage();
void ClosePageScreen();
void CloseMenuTextFile();
void CloseVolumePage();
void ReleaseMenuPicture();
void ReleaseMenuPageTextures();

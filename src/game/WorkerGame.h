// Menu, interface and player services the game worker calls.
#pragma once

#include <atomic>
#include <cstdint>

// The in-game interface; its dialogs hold the game while they are open.
class GameInterface {
 public:
  void Update();
  std::atomic<uint8_t> dialogHoldsGame{0};
};
GameInterface* GetGameInterface();

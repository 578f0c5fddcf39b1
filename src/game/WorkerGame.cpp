#include "game/WorkerGame.h"

// The in-game interface has no dialogs yet.
void GameInterface::Update() {}

GameInterface* GetGameInterface() {
  static GameInterface gameInterface;
  return &gameInterface;
}

#include "game/PlayerController.h"

void PlayerController::UpdateMouseCamera() {}
void PlayerController::RestartHudAnimations() {}
void PlayerController::Tick() { Update(); }
void PlayerController::Update() {}
void ClearPlayerCameraViewFlag() {}

#include "game/PlayerController.h"

int32_t HeroCameraRideObject = -1;

void PlayerController::UpdateMouseCamera() {}
void PlayerController::RestartHudAnimations() {}
void PlayerController::Tick() { Update(); }
void PlayerController::Update() {}
void ClearPlayerCameraViewFlag() {}

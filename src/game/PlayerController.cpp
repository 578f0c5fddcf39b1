#include "game/PlayerController.h"

void PlayerController::UpdateMouseCamera() {}
void PlayerController::RestartHudAnimations() {}

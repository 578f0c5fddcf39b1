// Player, interface and weapon services that the level load calls, until
// they exist.
#pragma once

#include "game/ActionKeys.h"

// The three state words of the player controller's item mode := 0.
void ResetItemModeState();
// The main hero's knock vector := 0.
void ClearMainHeroKnock();
void LoadKeyTokens(const char* name);
void ResetProjectiles();
void LoadHeroSpecialSounds();
void ResetBombState();
// The dialog trigger mode flag and the three message-line state words := 0.
void ResetDialogTriggerMode();

/*
 * Empty bodies let the level load call these without any effect.
 */
#include "game/LevelloadGame.h"

void ResetItemModeState() {}
void ClearMainHeroKnock() {}
void LoadKeyTokens(const char*) {}
void ResetProjectiles() {}
void LoadHeroSpecialSounds() {}
void ResetBombState() {}
void ResetDialogTriggerMode() {}

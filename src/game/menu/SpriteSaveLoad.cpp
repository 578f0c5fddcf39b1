// The sprite menu's save and load pages.
#include "game/menu/SpriteMenu.h"

bool SaveLoadPageStale = true;

void RunSaveLoadMenu() {}

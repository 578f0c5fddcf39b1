// The map screen.
#include "game/screens/MapScreen.h"

#include "game/Interface.h"

uint8_t MapScreenState = 0;

void LoadMapScreen() {}
void ReleaseMapScreen() {}
void DrawMapScreen() {}

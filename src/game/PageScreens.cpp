#include "game/PageScreens.h"

void UpdatePageScreen() {}

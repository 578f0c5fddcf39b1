// Page screens (scaffold: filled in by the page screen work).
#include "game/screens/PageScreens.h"

PageScreenState PageScreenLock;
void UpdatePageScreen() {}
void ClosePageScreen() {}
void LayoutPageScreen() {}

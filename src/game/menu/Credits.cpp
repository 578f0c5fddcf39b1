// The credits scroller.
#include "game/menu/Credits.h"

void StartCredits() {}
void DrawCredits() {}
void CloseCredits() {}

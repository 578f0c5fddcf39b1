// Stand-in until the main-hero state is built: no state object exists, so
// no list of disabled groups is kept.
#include "LUA/MainHeroState.h"

void DisableWaypointGroup(uint8_t) {}
void EnableWaypointGroup(uint8_t) {}

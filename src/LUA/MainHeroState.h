// The main-hero state kept by the script runtime and saved with the game:
// here the waypoint groups that scripts switched off.
#pragma once

#include <cstdint>

// Adds the group to the disabled list unless it is there.
void DisableWaypointGroup(uint8_t group);
// Removes the first equal entry from the disabled list.
void EnableWaypointGroup(uint8_t group);

// Waypoint positions as the trigger actions read them. Minimal home until the
// waypoint web of the scene file is merged: a list of node positions.
#pragma once

#include <cstdint>
#include <vector>

struct TriggerWaypoint {
  float position[3];
};
extern std::vector<TriggerWaypoint> TriggerWaypoints;
// Node `node`'s position; false for no such node.
bool GetWaypointPosition(int32_t node, float out[3]);

/*
 * Keeps the waypoint list and copies node positions out; an index out of range leaves the output
 * untouched.
 */
#include "world/TriggersWaypoints.h"

#include <cstddef>

std::vector<TriggerWaypoint> TriggerWaypoints;

bool GetWaypointPosition(int32_t node, float out[3]) {
  if (node < 0 || static_cast<size_t>(node) >= TriggerWaypoints.size()) return false;
  for (int i = 0; i < 3; ++i) out[i] = TriggerWaypoints[static_cast<size_t>(node)].position[i];
  return true;
}

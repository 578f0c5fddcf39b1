/*
 * Stores the values of each launch in a shared list instead of flying a shot;
 * TakeProjectileLaunches hands over the records.
 */
#include "game/ProjectileLaunches.h"

#include "core/RecordedCalls.h"

namespace {
RecordedCalls<ProjectileLaunch> g_launches;
}

void LaunchProjectile(const float origin[3], const float direction[3], float speed, float damage, int person, int,
                      int, int, float, float, int, float, float, unsigned colour, int) {
  // The unnamed arguments are dropped, and the colour is kept as a signed int.
  g_launches.Add(ProjectileLaunch{{origin[0], origin[1], origin[2]},
                                  {direction[0], direction[1], direction[2]},
                                  speed,
                                  damage,
                                  person,
                                  int(colour)});
}

std::vector<ProjectileLaunch> TakeProjectileLaunches() { return g_launches.Take(); }

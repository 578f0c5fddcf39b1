#include "game/ProjectileLaunches.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::vector<ProjectileLaunch> g_launches;
}  // namespace

void LaunchProjectile(const float origin[3], const float direction[3], float speed, float damage, int person, int,
                      int, int, float, float, int, float, float, unsigned colour, int) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_launches.size() >= 4096) return;
  ProjectileLaunch l{{origin[0], origin[1], origin[2]}, {direction[0], direction[1], direction[2]}, speed, damage,
                     person, int(colour)};
  g_launches.push_back(l);
}

std::vector<ProjectileLaunch> TakeProjectileLaunches() {
  std::lock_guard<std::mutex> lock(g_lock);
  std::vector<ProjectileLaunch> out;
  out.swap(g_launches);
  return out;
}

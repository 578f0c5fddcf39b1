// Launching a projectile from a muzzle point along a direction. The
// projectile pool is not built yet: launches are kept in a list that the
// tests read.
#pragma once

#include <vector>

struct ProjectileLaunch {
  float origin[3];
  float direction[3];
  float speed;
  float damage;
  int person;
  int colour;
};

// The arguments the projectile pool takes; the launch is recorded with the
// values tests look at.
void LaunchProjectile(const float origin[3], const float direction[3], float speed, float damage, int person,
                      int a, int b, int kind, float c, float d, int e, float f, float g, unsigned colour, int h);
std::vector<ProjectileLaunch> TakeProjectileLaunches();

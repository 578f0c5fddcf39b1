// The physics callback objects that exist from start-up to exit. The physics
// world hands the report objects to the simulation; they keep no state of
// their own yet.
#pragma once

#include <vector>

// Told when a character controller hits a shape (Entity/Ability/MoverAb.h).
class MoverHitReport;

// Collects the shapes that a raycast hits.
class RaycastReport {
 public:
  std::vector<const void*> hits;
};

// Published at start-up, null before and after.
extern MoverHitReport* g_MoverHitReport;
extern RaycastReport* g_RaycastReport;

// Allocates one report object of each kind and publishes it; the release
// frees them and clears the pointers.
void CreatePhysicsReports();
void ReleasePhysicsReports();

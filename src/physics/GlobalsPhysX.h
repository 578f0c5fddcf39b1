// The physics callback objects that exist from start-up to exit. The physics
// world hands the report objects to the simulation; they keep no state of
// their own yet.
#pragma once

#include <vector>

// Told when a character controller hits a shape (the entities make it).
class NxUserControllerHitReport;

// Collects the shapes that a raycast hits.
class RaycastReport {
 public:
  std::vector<const void*> hits;
};

// Published at start-up, null before and after.
extern NxUserControllerHitReport* g_MoverHitReport;
extern RaycastReport* g_RaycastReport;

// Publishes the controllers' report (its maker keeps it) and a new raycast
// report; the release frees the raycast report and clears both pointers.
void CreatePhysicsReports(NxUserControllerHitReport* moverReport);
void ReleasePhysicsReports();

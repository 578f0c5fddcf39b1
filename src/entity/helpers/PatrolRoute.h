// Patrol routes: the navigation markers of the AI object registry grouped by
// route name (each marker's level object name), in the registry's order.
#pragma once

#include <string>
#include <vector>

#include "base/winapi/d3dx_math.h"

class AIObjNavigation;

struct PatrolRoute {
  std::string name;
  std::vector<AIObjNavigation*> markers;  // not owned

  // The marker nearest to the point (the first of equal distances).
  AIObjNavigation* FindNearestMarker(const D3DXVECTOR3& point) const;
  // The marker's next (or previous) link when it leads to a navigation marker.
  static AIObjNavigation* GetLinkedMarker(const AIObjNavigation* marker, bool next);
};

// Rebuilds the route list from the current registry (empty without one).
void RebuildPatrolRoutes();
void ReleasePatrolRoutes();
// The first route named exactly `name`, null when none or no list.
PatrolRoute* FindPatrolRoute(const std::string& name);
const std::vector<PatrolRoute*>* GetPatrolRoutes();
// Magenta lines between consecutive markers of each route.
void DrawPatrolRoutes();

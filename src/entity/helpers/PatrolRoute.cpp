/*
 * Sorts the registry's navigation markers into named routes kept in one file-wide list, which the
 * lookup and drawing functions read. The list owns the routes but not the markers, so it has to be
 * rebuilt when markers go away. A rebuild deletes the old routes first, which ends the life of
 * route pointers handed out earlier.
 */
#include "entity/helpers/PatrolRoute.h"

#include <cfloat>
#include <memory>

#include "entity/brains/AIObjectRegistry.h"
#include "physics/DebugDraw.h"

namespace {
// Null before the first rebuild and after a release; a rebuild without a registry leaves an empty
// list instead.
std::vector<PatrolRoute*>* g_routes = nullptr;
}

AIObjNavigation* PatrolRoute::FindNearestMarker(const D3DXVECTOR3& point) const {
  AIObjNavigation* best = nullptr;
  float bestDistance = FLT_MAX;
  for (AIObjNavigation* m : markers) {
    const D3DXVECTOR3 d = m->position - point;
    const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
    // Testing best for null takes the first marker whatever its distance, so a non-empty route
    // yields a marker even for a point extremely far away.
    if (!best || distance < bestDistance) {
      best = m;
      bestDistance = distance;
    }
  }
  return best;
}

AIObjNavigation* PatrolRoute::GetLinkedMarker(const AIObjNavigation* marker, bool next) {
  if (!marker) return nullptr;
  AIObjNavigation* linked = next ? marker->next : marker->previous;
  return linked && linked->type == AIObjectType::Navigation ? linked : nullptr;
}

void ReleasePatrolRoutes() {
  if (!g_routes) return;
  for (PatrolRoute* r : *g_routes) delete r;
  delete g_routes;
  g_routes = nullptr;
}

void RebuildPatrolRoutes() {
  ReleasePatrolRoutes();
  g_routes = new std::vector<PatrolRoute*>;
  AIObjectRegistry* registry = GetAIObjectRegistry();
  if (!registry) return;
  std::vector<SpecAIObject*> markers;
  registry->GetAllOfType(AIObjectType::Navigation, markers);
  for (SpecAIObject* m : markers) {
    auto* nav = static_cast<AIObjNavigation*>(m);
    // The lookup reads g_routes, so the new list must be in place before this loop. Markers named
    // A, B, A give two routes, the first with two markers.
    PatrolRoute* route = FindPatrolRoute(nav->routeName);
    if (!route) {
      route = new PatrolRoute{nav->routeName, {}};
      g_routes->push_back(route);
    }
    route->markers.push_back(nav);
  }
}

PatrolRoute* FindPatrolRoute(const std::string& name) {
  if (!g_routes) return nullptr;
  for (PatrolRoute* r : *g_routes)
    if (r->name == name) return r;
  return nullptr;
}

const std::vector<PatrolRoute*>* GetPatrolRoutes() { return g_routes; }

void DrawPatrolRoutes() {
  if (!g_routes) return;
  const D3DXVECTOR3 up(0, 20, 0);
  for (const PatrolRoute* r : *g_routes)
    for (size_t i = 0; i + 1 < r->markers.size(); ++i)
      DebugDrawLine(r->markers[i]->position + up, r->markers[i + 1]->position + up, 0xffff00ffu);
}

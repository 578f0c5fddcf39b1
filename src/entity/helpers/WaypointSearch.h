// Queries on the level's waypoint web: the next-hop lookup through the
// all-pairs table built from the links, the nearest usable nodes to two
// points, busy marking, the debug drawing of the graph, and an A* search
// from node to node (squared distances for both step cost and estimate;
// nodes are never re-parented, so the route is valid but not always the
// shortest).
#pragma once

#include <cstdint>
#include <vector>

#include "world/SceneRecords.h"

// Node `i` takes part in navigation: enabled and not blocked.
inline bool WaypointUsable(const WaypointNode& n) { return n.enabled != 0 && n.blocked == 0; }

// The links of node `node` that can be followed safely: at most the node's
// link count, at most the links held, and only those naming an existing node
// (the web may have been damaged in memory or cut on load).
struct WaypointLinks {
  const int32_t* data = nullptr;
  uint32_t count = 0;
  const int32_t* begin() const { return data; }
  const int32_t* end() const { return data + count; }
};
// Inline: the web analyzer's flood asks for every node it reaches.
inline WaypointLinks GetWaypointLinks(uint32_t node) {
  WaypointLinks out;
  if (node >= Waypoints.nodes.size() || node >= Waypoints.links.size()) return out;
  const std::vector<int32_t>& links = Waypoints.links[node];
  out.data = links.data();
  out.count = Waypoints.nodes[node].linkCount < links.size() ? Waypoints.nodes[node].linkCount : uint32_t(links.size());
  return out;
}

// Checks the current web against its own counts once per web: link lists
// longer than a next-hop slot can address (255) are cut and links naming no
// node are dropped, each with a log row; the visit stamps are cleared.
// Called by every query. The next-hop table is built on the first next-hop
// question; a web too big for it (more than kMaxNextHopNodes nodes) gets
// none, with a log row.
void PrepareWaypointWeb();
constexpr uint32_t kMaxNextHopNodes = 8192;

// The neighbour of `from` that leads toward `to`, or -1 (also for indices
// outside the web, or when the next hop is `to` itself).
int32_t GetWaypointNextHop(uint32_t from, uint32_t to);

// The usable nodes of `group` strictly nearer than `radius` to pointA and
// pointB; 1 when both are found, else -1 (nodeA -1 when A failed).
int32_t FindNearestWaypoint(const float pointA[3], const float pointB[3], float radius, uint8_t group,
                            int32_t& nodeA, int32_t& nodeB);

// Reserves node `node` until now + seconds; never shortens a reservation.
void BusyWayPoint(uint32_t node, float seconds);

// Wire spheres on the usable nodes and one line per link.
void DrawWaypointGraph();

struct PathSearchRecord {
  int32_t node = -1;
  float cost = -1.0f;
  float estimate = -1.0f;
  int32_t parent = -1;
};

class AStartPathFinder {
 public:
  AStartPathFinder() = default;
  AStartPathFinder(const AStartPathFinder&) = delete;
  AStartPathFinder& operator=(const AStartPathFinder&) = delete;

  // Fills `path` start first, goal last; false for unusable ends (nothing
  // changed) or when the goal cannot be reached (empty path).
  bool FindPath(uint32_t start, uint32_t goal, std::vector<uint32_t>& path);

  const std::vector<PathSearchRecord>& OpenList() const { return m_open; }
  const std::vector<PathSearchRecord>& ClosedList() const { return m_closed; }

 private:
  std::vector<PathSearchRecord> m_open;
  std::vector<PathSearchRecord> m_closed;
  uint32_t m_start = 0;
  uint32_t m_goal = 0;
};

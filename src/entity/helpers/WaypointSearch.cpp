/*
 * Answers route and proximity questions on the global waypoint web. Next-hop lookup and the A*
 * search first run a check, done once per web generation, that makes the link lists consistent.
 * The next-hop table is then built on demand under a generation mark of its own, while A* searches
 * afresh on each call. A change to the links must therefore come with a new generation, or the
 * table goes stale. The nearest-node search, busy marking and drawing work on the nodes without
 * that check.
 */
#include "entity/helpers/WaypointSearch.h"

#include <algorithm>
#include <cfloat>
#include <deque>

#include "core/StepTime.h"
#include "base/log/LogMgr.h"
#include "physics/DebugDraw.h"
#include "core/ConsoleVars.h"

namespace {

// The all-pairs next-hop table: row = from-node, column = to-node, each
// byte a link slot of the from-node (0xff where no route leads).
struct NextHopTable {
  uint32_t checkedGeneration = ~0u;  // the web checked and its stamps cleared
  uint32_t generation = ~0u;         // the web the table was built for
  // Stays 0 while there is no usable table, which makes GetWaypointNextHop turn down every index.
  uint32_t count = 0;
  std::vector<uint8_t> slots;
} g_nextHops;

float SquaredDistance(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Makes each node's link count, link list and link targets agree.
void CutDamagedLinks() {
  const uint32_t count = uint32_t(Waypoints.nodes.size());
  if (Waypoints.links.size() != count) {
    ENGINE_LOG(3, "Waypoint web: %u nodes but %u link lists; the lists are cut to the nodes", count,
               unsigned(Waypoints.links.size()));
    Waypoints.links.resize(count);
  }
  for (uint32_t i = 0; i < count; ++i) {
    WaypointNode& node = Waypoints.nodes[i];
    std::vector<int32_t>& links = Waypoints.links[i];
    if (node.linkCount != links.size()) {
      ENGINE_LOG(3, "Waypoint web: node %u counts %u links but holds %u; cut to the smaller", i, node.linkCount,
                 unsigned(links.size()));
      // A count of 2 with 3 links held keeps 2; a count of 5 with 3 held keeps 3, so no links are
      // invented.
      links.resize(std::min<size_t>(node.linkCount, links.size()));
    }
    const size_t before = links.size();
    // Dropping a link moves the later ones to lower slots, so the next-hop table may only be built
    // after this.
    links.erase(std::remove_if(links.begin(), links.end(),
                               [count](int32_t l) { return l < 0 || uint32_t(l) >= count; }),
                links.end());
    if (links.size() != before)
      ENGINE_LOG(3, "Waypoint web: node %u has %u links to no node; they are dropped", i,
                 unsigned(before - links.size()));
    if (links.size() > 255) {
      ENGINE_LOG(3, "Waypoint web: node %u has %u links, more than 255; cut to 255", i, unsigned(links.size()));
      // 255 links occupy slots 0 to 254, which leaves 0xff free to mean no route.
      links.resize(255);
    }
    node.linkCount = uint32_t(links.size());
  }
}

// Counts hops rather than distances, and walks disabled and blocked nodes like the others. Link
// targets are used as indices unchecked, so CutDamagedLinks must have run.
void BuildNextHops() {
  const uint32_t count = uint32_t(Waypoints.nodes.size());
  // Cleared first, so that the early returns leave no table behind.
  g_nextHops.count = 0;
  g_nextHops.slots.clear();
  if (count == 0) return;
  if (count > kMaxNextHopNodes) {
    ENGINE_LOG(3, "Waypoint web: %u nodes, more than the %u a next-hop table holds; next hops are not answered",
               count, kMaxNextHopNodes);
    return;
  }
  // Reverse adjacency, then one breadth-first walk toward each destination.
  std::vector<std::vector<uint32_t>> incoming(count);
  for (uint32_t i = 0; i < count; ++i)
    for (int32_t l : Waypoints.links[i]) incoming[size_t(l)].push_back(i);
  // One byte per ordered pair of nodes: at the limit of 8192 nodes this takes 64 MiB.
  g_nextHops.slots.assign(size_t(count) * count, 0xff);
  std::vector<uint32_t> hops(count);
  std::vector<uint32_t> queue;
  queue.reserve(count);
  for (uint32_t to = 0; to < count; ++to) {
    std::fill(hops.begin(), hops.end(), ~0u);
    hops[to] = 0;
    queue.clear();
    queue.push_back(to);
    for (size_t q = 0; q < queue.size(); ++q) {
      const uint32_t n = queue[q];
      for (uint32_t p : incoming[n])
        if (hops[p] == ~0u) {
          hops[p] = hops[n] + 1;
          queue.push_back(p);
        }
    }
    for (uint32_t from = 0; from < count; ++from) {
      if (from == to || hops[from] == ~0u) continue;
      const std::vector<int32_t>& links = Waypoints.links[from];
      for (size_t k = 0; k < links.size(); ++k)
        if (hops[size_t(links[k])] + 1 == hops[from]) {
          g_nextHops.slots[size_t(from) * count + to] = uint8_t(k);
          break;
        }
    }
  }
  g_nextHops.count = count;
}

float Now() { return GetStepTime()->now; }

}  // namespace

void PrepareWaypointWeb() {
  if (g_nextHops.checkedGeneration == Waypoints.generation) return;
  g_nextHops.checkedGeneration = Waypoints.generation;
  CutDamagedLinks();
  // NextWebVisitStamp never returns 0, so no node of a new web looks visited to a flood.
  for (WaypointNode& n : Waypoints.nodes) n.visitStamp = 0;
}

int32_t GetWaypointNextHop(uint32_t from, uint32_t to) {
  PrepareWaypointWeb();
  // The table is built on the first next-hop question for a web (only the
  // script path functions ask).
  if (g_nextHops.generation != Waypoints.generation) {
    // Recorded before the build, so a web too big for the table is refused and logged once, not on
    // every question.
    g_nextHops.generation = Waypoints.generation;
    BuildNextHops();
  }
  const uint32_t count = g_nextHops.count;
  // The size comparison also refuses a table whose web has changed its node count under the same
  // generation.
  if (from >= count || to >= count || count != Waypoints.nodes.size()) return -1;
  const uint8_t slot = g_nextHops.slots[size_t(from) * count + to];
  const WaypointLinks links = GetWaypointLinks(from);
  // Also catches 0xff, since a checked node has at most 255 links.
  if (links.count == 0 || slot >= links.count) return -1;
  // The mask loses nothing here: a table exists only for webs of up to 8192 nodes, whose indices
  // fit in 16 bits.
  const int32_t next = int32_t(uint32_t(links.data[slot]) & 0xffffu);
  return next == int32_t(to) ? -1 : next;
}

namespace {
int32_t Nearest(const float point[3], float radius, uint8_t group) {
  // Starting from the squared radius makes one strict comparison serve both the limit and the best
  // so far; equal distances keep the lower index. Reserved nodes are not left out.
  float best = radius * radius;
  int32_t found = -1;
  for (size_t i = 0; i < Waypoints.nodes.size(); ++i) {
    const WaypointNode& n = Waypoints.nodes[i];
    if (!WaypointUsable(n) || n.group != int32_t(group)) continue;
    const float d = SquaredDistance(n.position, point);
    if (d < best) {
      best = d;
      found = int32_t(i);
    }
  }
  return found;
}
}  // namespace

int32_t FindNearestWaypoint(const float pointA[3], const float pointB[3], float radius, uint8_t group,
                            int32_t& nodeA, int32_t& nodeB) {
  nodeA = Nearest(pointA, radius, group);
  // nodeB is left as it was in this case; when only the second search fails, nodeA keeps its
  // result.
  if (nodeA < 0) return -1;
  nodeB = Nearest(pointB, radius, group);
  return nodeB >= 0 ? 1 : -1;
}

void BusyWayPoint(uint32_t node, float seconds) {
  if (node >= Waypoints.nodes.size()) return;
  float& until = Waypoints.nodes[node].busyUntil;
  until = std::max(until, Now() + seconds);
}

void DrawWaypointGraph() {
  const size_t count = Waypoints.nodes.size();
  for (uint32_t i = 0; i < count; ++i) {
    const WaypointNode& n = Waypoints.nodes[i];
    if (!WaypointUsable(n)) continue;
    const D3DXVECTOR3 a(n.position[0], n.position[1], n.position[2]);
    DebugDrawSphere(a, 10.0f, 0xff00ff00u);
    for (int32_t j : GetWaypointLinks(i)) {
      // A link held by both ends is drawn once, from the node with the lower index.
      if (j < 0 || size_t(j) >= count || uint32_t(j) <= i || !WaypointUsable(Waypoints.nodes[size_t(j)])) continue;
      const float* p = Waypoints.nodes[size_t(j)].position;
      DebugDrawLine(a, D3DXVECTOR3(p[0], p[1], p[2]), 0xffffff00u);
    }
  }
}

bool AStartPathFinder::FindPath(uint32_t start, uint32_t goal, std::vector<uint32_t>& path) {
  PrepareWaypointWeb();
  const std::vector<WaypointNode>& nodes = Waypoints.nodes;
  const size_t count = nodes.size();
  if (start >= count || !WaypointUsable(nodes[start]) || goal >= count || !WaypointUsable(nodes[goal])) return false;
  m_open.clear();
  m_closed.clear();
  path.clear();
  m_start = start;
  m_goal = goal;
  const float* goalPos = nodes[goal].position;
  // The pointer returned leads into the list searched, so it is valid only until that list
  // changes.
  auto has = [](const std::vector<PathSearchRecord>& list, int32_t node) {
    for (const PathSearchRecord& r : list)
      if (r.node == node) return &r;
    return static_cast<const PathSearchRecord*>(nullptr);
  };
  m_open.push_back({int32_t(start), 0.0f, SquaredDistance(nodes[start].position, goalPos), -1});
  while (!m_open.empty()) {
    size_t current = 0;
    float best = FLT_MAX;
    for (size_t i = 0; i < m_open.size(); ++i)
      if (m_open[i].estimate < best) {
        best = m_open[i].estimate;
        current = i;
      }
    // A copy, because the appends below may move the storage of m_open.
    const PathSearchRecord record = m_open[current];
    // Tested when the node is taken out, not when it is found; equal start and goal give a path of
    // one node.
    if (record.node == int32_t(goal)) {
      const PathSearchRecord* r = &record;
      for (;;) {
        path.push_back(uint32_t(r->node));
        if (r->node == int32_t(start)) {
          std::reverse(path.begin(), path.end());
          return true;
        }
        // A node is closed once its links have been followed, so the parents of the goal's chain
        // are found here first.
        const PathSearchRecord* parent = has(m_closed, r->parent);
        if (!parent) parent = has(m_open, r->parent);
        if (!parent) {
          ENGINE_LOG(3, "AStartPathFinder Error");
          return false;
        }
        r = parent;
      }
    }
    for (int32_t n : GetWaypointLinks(uint32_t(record.node))) {
      if (n < 0 || size_t(n) >= count || !WaypointUsable(nodes[size_t(n)])) continue;
      // A listed node keeps its first cost and parent. The current node is still in the open list,
      // so a link to itself is skipped too.
      if (has(m_open, n) || has(m_closed, n)) continue;
      // Squared steps favour many short links: two of length 10 cost 200, one of 20 costs 400.
      const float cost = record.cost + SquaredDistance(nodes[size_t(n)].position, nodes[size_t(record.node)].position);
      m_open.push_back({n, cost, cost + SquaredDistance(nodes[size_t(n)].position, goalPos), record.node});
    }
    // New records were appended behind this one, so its index still holds.
    m_open.erase(m_open.begin() + std::ptrdiff_t(current));
    m_closed.push_back(record);
  }
  return false;
}

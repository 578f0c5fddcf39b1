// The analyzer's flood and the nearest-node filter against a plain
// re-statement of their rules (square roots everywhere, a visited list of its
// own) on generated webs and on fixtures with walls, one-way links and ties:
// the same records, in the same order, with the same lengths to the bit, and
// the same choice; and the flood that keeps only the chosen chain (the safe
// move's) against the chain built from those records.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "entity/helpers/WebAnalizer.h"
#include "NavFixture.h"

using namespace navtest;

namespace {

struct RefRecord {
  int32_t node;
  int32_t predecessor;
  float linkLength;
  float pathLength;
};

float RefDistance(const float* a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = D3DXVECTOR3(a[0], a[1], a[2]) - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

D3DXVECTOR3 Pos(int32_t node) {
  const float* p = Waypoints.nodes[size_t(node)].position;
  return {p[0], p[1], p[2]};
}

bool Usable(int32_t node, int32_t group) {
  const WaypointNode& n = Waypoints.nodes[size_t(node)];
  return n.enabled != 0 && n.blocked == 0 && n.group == group;
}

// The flood as the rules read: nearest usable node of the group (the earliest
// of equal distances), then layer by layer through the links in order.
std::vector<RefRecord> RefFlood(const D3DXVECTOR3& origin, float radius, int32_t group, float now) {
  std::vector<RefRecord> results;
  int32_t start = -1;
  float best = FLT_MAX;
  for (size_t i = 0; i < Waypoints.nodes.size(); ++i) {
    if (!Usable(int32_t(i), group)) continue;
    const float d = RefDistance(Waypoints.nodes[i].position, origin);
    if (d < best) {
      best = d;
      start = int32_t(i);
    }
  }
  if (start < 0) return results;
  std::vector<bool> visited(Waypoints.nodes.size(), false);
  visited[size_t(start)] = true;
  std::vector<RefRecord> frontier{{start, -1, best, best}};
  while (!frontier.empty()) {
    const size_t n = results.size();
    results.insert(results.end(), frontier.begin(), frontier.end());
    frontier.clear();
    for (size_t r = n; r < results.size(); ++r) {
      const WaypointNode& from = Waypoints.nodes[size_t(results[r].node)];
      const std::vector<int32_t>& links = Waypoints.links[size_t(results[r].node)];
      for (size_t k = 0; k < from.linkCount && k < links.size(); ++k) {
        const int32_t m = links[k];
        if (m < 0 || size_t(m) >= Waypoints.nodes.size()) continue;
        if (!Usable(m, group) || visited[size_t(m)]) continue;
        if (Waypoints.nodes[size_t(m)].busyUntil > now) continue;
        if (RefDistance(Waypoints.nodes[size_t(m)].position, origin) > radius) continue;
        const float link = RefDistance(Waypoints.nodes[size_t(m)].position, Pos(results[r].node));
        visited[size_t(m)] = true;
        frontier.push_back({m, int32_t(r), link, link + results[r].pathLength});
      }
    }
  }
  return results;
}

// The nearest record to the target, the later one on a tie.
int32_t RefNearest(const std::vector<RefRecord>& results, const D3DXVECTOR3& target, float* score) {
  int32_t chosen = -1;
  float best = FLT_MAX;
  for (size_t i = 0; i < results.size(); ++i) {
    const float d = RefDistance(Waypoints.nodes[size_t(results[i].node)].position, target);
    if (d <= best) {
      best = d;
      chosen = int32_t(i);
    }
  }
  *score = best;
  return chosen;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A jittered w x w grid `spacing` apart around `centre`, 4-neighbour links
// both ways plus a few random ones; some nodes disabled, blocked, reserved
// or in another group. With spacing 0 many nodes share one place.
void RandomWeb(std::mt19937& rng, int w, float spacing, float jitter, const D3DXVECTOR3& centre) {
  std::vector<NodeDef> defs;
  std::uniform_real_distribution<float> j(-jitter, jitter);
  for (int z = 0; z < w; ++z)
    for (int x = 0; x < w; ++x)
      defs.push_back({centre.x + x * spacing + j(rng), centre.y + j(rng) * 0.1f, centre.z + z * spacing + j(rng), {}});
  for (int z = 0; z < w; ++z)
    for (int x = 0; x < w; ++x) {
      if (x + 1 < w) Join(defs, z * w + x, z * w + x + 1);
      if (z + 1 < w) Join(defs, z * w + x, (z + 1) * w + x);
    }
  std::uniform_int_distribution<int> any(0, w * w - 1);
  for (int k = 0; k < w; ++k) Join(defs, any(rng), any(rng));
  for (NodeDef& d : defs) d.group = 0;
  MakeWeb(defs);
  std::uniform_int_distribution<int> roll(0, 99);
  for (WaypointNode& n : Waypoints.nodes) {
    const int r = roll(rng);
    if (r < 3) n.enabled = 0;
    else if (r < 5) n.blocked = 1;
    else if (r < 8) n.busyUntil = 10.0f;
    else if (r < 10) n.group = 2;
  }
}

// The analyzer with the nearest-node filter against the plain rules: the
// same records, lengths to the bit and choice; and the flood that keeps only
// the chosen chain (the safe move's) gives that chain, having stamped as
// visited a leading part of the records that holds the chosen one and no
// other node.
void CompareWithReference(const D3DXVECTOR3& origin, const D3DXVECTOR3& target, float radius, int32_t group,
                          float now) {
  GetStepTime()->now = now;
  CWebAnalizerFilter_SafeMovePoint filter;
  filter.target = target;
  CWebAnalizer a;
  a.group = group;
  a.SetFilter(&filter);
  a.Analize(origin, radius);
  const std::vector<RefRecord> ref = RefFlood(origin, radius, group, now);
  ASSERT_EQ(a.Results().size(), ref.size());
  for (size_t i = 0; i < ref.size(); ++i) {
    const WebAnalysisRecord& r = a.Results()[i];
    ASSERT_EQ(r.node, ref[i].node) << i;
    ASSERT_EQ(r.predecessor, ref[i].predecessor) << i;
    ASSERT_TRUE(SameBits(r.linkLength, ref[i].linkLength)) << i;
    ASSERT_TRUE(SameBits(r.pathLength, ref[i].pathLength)) << i;
    ASSERT_EQ(r.nodePtr, &Waypoints.nodes[size_t(ref[i].node)]) << i;
    ASSERT_EQ(r.position, Pos(ref[i].node)) << i;
  }
  if (ref.empty()) {
    EXPECT_EQ(filter.chosenIndex, -1);
    std::vector<NavPoint> untouched{{D3DXVECTOR3(1, 2, 3), 77}};
    CWebAnalizer b;
    b.group = group;
    EXPECT_FALSE(b.AnalizeNearest(origin, radius, target, untouched));
    EXPECT_EQ(untouched.size(), 1u);
    return;
  }
  float score = 0.0f;
  EXPECT_EQ(filter.chosenIndex, RefNearest(ref, target, &score));
  EXPECT_TRUE(SameBits(filter.bestScore, score));
  // The flood that keeps only the chosen chain gives the same points.
  std::vector<NavPoint> expected, fast{{D3DXVECTOR3(1, 2, 3), 77}};
  a.BuildPathFromResult(filter.chosenIndex, expected);
  CWebAnalizer b;
  b.group = group;
  ASSERT_EQ(b.AnalizeNearest(origin, radius, target, fast), filter.chosenIndex >= 0);
  size_t stamped = 0;
  for (const WaypointNode& n : Waypoints.nodes) stamped += n.visitStamp == CurrentWebVisitStamp();
  ASSERT_LE(stamped, ref.size());
  EXPECT_GT(stamped, size_t(std::max(filter.chosenIndex, 0)));
  for (size_t i = 0; i < stamped; ++i)
    EXPECT_EQ(Waypoints.nodes[size_t(ref[i].node)].visitStamp, CurrentWebVisitStamp()) << "record " << i;
  if (filter.chosenIndex < 0) {
    ASSERT_EQ(fast.size(), 1u);  // left as it was
    return;
  }
  ASSERT_EQ(fast.size(), expected.size());
  for (size_t i = 0; i < fast.size(); ++i) {
    EXPECT_EQ(fast[i].node, expected[i].node) << i;
    EXPECT_EQ(fast[i].position, expected[i].position) << i;
  }
}

class WebAnalizerReferenceTest : public NavTest {};

TEST_F(WebAnalizerReferenceTest, FloodAndNearestNodeMatchThePlainRules) {
  struct Web {
    const char* name;
    int side;
    float spacing, jitter;
    D3DXVECTOR3 centre;
  };
  const Web webs[] = {
      {"jittered grid", 30, 100.0f, 20.0f, {0, 0, 0}},
      {"exact grid: equal distances", 20, 100.0f, 0.0f, {0, 0, 0}},
      {"far from the world's origin: roots of near squares coincide", 16, 3.0f, 1.0f, {4.0e6f, 0, -3.0e6f}},
      {"many nodes in one place", 8, 0.0f, 0.0f, {50, 0, 50}},
  };
  std::mt19937 rng(20240611);
  for (const Web& w : webs) {
    SCOPED_TRACE(w.name);
    for (int trial = 0; trial < 12; ++trial) {
      RandomWeb(rng, w.side, w.spacing, w.jitter, w.centre);
      const float extent = w.side * w.spacing + 2.0f * w.jitter + 1.0f;
      std::uniform_real_distribution<float> place(-0.2f * extent, 1.2f * extent);
      const D3DXVECTOR3 origin = w.centre + D3DXVECTOR3(place(rng), 0, place(rng));
      const D3DXVECTOR3 target = w.centre + D3DXVECTOR3(place(rng), 0, place(rng));
      // Radii: none, cutting, the distance of a node exactly and one step
      // below it, the whole web.
      const int32_t probe = int32_t(rng() % Waypoints.nodes.size());
      const float exact = RefDistance(Waypoints.nodes[size_t(probe)].position, origin);
      const float radii[] = {0.0f, 0.3f * extent, exact, std::nextafter(exact, 0.0f), 6000.0f, FLT_MAX};
      const int32_t group = trial % 3 == 2 ? 2 : 0;
      const float now = trial % 2 ? 5.0f : 20.0f;
      for (float radius : radii) {
        SCOPED_TRACE(testing::Message() << "trial " << trial << " radius " << radius << " group " << group);
        CompareWithReference(origin, target, radius, group, now);
      }
    }
  }
}

// Node z * 3 + x of a 3 x 3 grid 100 apart, linked to its right and lower
// neighbours (in that order) except across the cut pairs; `oneWay` pairs
// link from the first node to the second only.
void SmallGrid(const std::vector<std::pair<int, int>>& cut, const std::vector<std::pair<int, int>>& oneWay) {
  std::vector<NodeDef> defs;
  for (int i = 0; i < 9; ++i) defs.push_back({100.0f * float(i % 3), 0, 100.0f * float(i / 3), {}, 0});
  auto isCut = [&](int a, int b) {
    for (const auto& c : cut)
      if ((c.first == a && c.second == b) || (c.first == b && c.second == a)) return true;
    return false;
  };
  for (int i = 0; i < 9; ++i) {
    if (i % 3 < 2 && !isCut(i, i + 1)) Join(defs, i, i + 1);
    if (i + 3 < 9 && !isCut(i, i + 3)) Join(defs, i, i + 3);
  }
  for (const auto& w : oneWay) defs[size_t(w.first)].links.push_back(w.second);
  MakeWeb(defs);
}

// Four nodes (1, 2, 4, 5) lie equally near the target; the flood from node 0
// lists the nodes 0, 1, 3, 2, 4, 6, 5, 7, 8, so the walk leads to the one
// listed last that it reaches, along the chain of first arrivals.
TEST_F(WebAnalizerReferenceTest, NearestNodeTiesGoToTheLastReached) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> cut, oneWay;
    std::vector<int32_t> path;  // destination first
  };
  const Case cases[] = {
      {"open grid: node 5 by way of 2", {}, {}, {5, 2, 1, 0}},
      {"wall between 2 and 5: node 5 by way of 4", {{2, 5}}, {}, {5, 4, 1, 0}},
      {"node 5 walled in (links out only): the flood runs out and takes 4",
       {{2, 5}, {4, 5}, {5, 8}},
       {{5, 2}, {5, 4}, {5, 8}},
       {4, 1, 0}},
  };
  const D3DXVECTOR3 target(150, 0, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallGrid(c.cut, c.oneWay);
    std::vector<NavPoint> points;
    CWebAnalizer a;
    ASSERT_TRUE(a.AnalizeNearest(D3DXVECTOR3(0, 0, 0), 6000.0f, target, points));
    std::vector<int32_t> nodes;
    for (const NavPoint& p : points) nodes.push_back(p.node);
    EXPECT_EQ(nodes, c.path);
    CompareWithReference(D3DXVECTOR3(0, 0, 0), target, 6000.0f, 0, 0.0f);
  }
}

// An exact grid with diagonal links, rows walled off but for a gap at
// alternating ends, a pocket whose nodes only link out, duplicate and
// self links: targets on nodes, between two and between four nodes, off the
// web in line with a gap between columns, and inside the pocket.
TEST_F(WebAnalizerReferenceTest, WalledWebWithTiesMatchesThePlainRules) {
  const int w = 14;
  const float spacing = 100.0f;
  std::vector<NodeDef> defs;
  for (int i = 0; i < w * w; ++i) defs.push_back({spacing * float(i % w), 0, spacing * float(i / w), {}, 0});
  auto cutBelow = [&](int row, int column) {
    for (int k = 1; k <= 3; ++k)
      if (row == k * w / 4) return k % 2 ? column != w - 1 : column != 0;
    return false;
  };
  // The pocket: the 3 x 3 corner at the far end of the last row.
  auto inPocket = [&](int i) { return i % w >= w - 3 && i / w >= w - 3; };
  auto link = [&](int a, int b) {
    if (inPocket(b) && !inPocket(a)) {
      defs[size_t(b)].links.push_back(a);  // out of the pocket only
      return;
    }
    if (inPocket(a) && !inPocket(b)) {
      defs[size_t(a)].links.push_back(b);
      return;
    }
    Join(defs, a, b);
  };
  for (int i = 0; i < w * w; ++i) {
    const int row = i / w, column = i % w;
    if (column + 1 < w) link(i, i + 1);
    if (cutBelow(row, column)) continue;
    if (i + w < w * w) link(i, i + w);
    if (column + 1 < w && i + w + 1 < w * w) link(i, i + w + 1);
    if (column > 0 && i + w - 1 < w * w) link(i, i + w - 1);
  }
  defs[20].links.push_back(21);  // a duplicate
  defs[33].links.push_back(33);  // a self link
  MakeWeb(defs);
  Waypoints.nodes[size_t(5 * w + 6)].busyUntil = 10.0f;
  Waypoints.nodes[size_t(9 * w + 2)].group = 3;

  const float far = spacing * float(w - 1);
  const D3DXVECTOR3 targets[] = {
      {300, 0, 400},                                 // on a node
      {350, 0, 400},                                 // between two
      {650, 0, 850},                                 // between four
      {550, 0, -5000},                               // off the web, two columns equally near
      {far - 50, 0, far - 50},                       // inside the pocket
      {spacing * 7.5f, 0, spacing * float(w / 4) + 50},  // between four across a wall
  };
  const D3DXVECTOR3 origins[] = {
      {0, 0, 0}, {far, 0, 0}, {far / 2 + 30, 0, far / 2 - 10}, {far - 100, 0, far - 100}, {-3000, 0, far + 700}};
  const float radii[] = {6000.0f, FLT_MAX, 650.0f};
  for (const D3DXVECTOR3& origin : origins)
    for (const D3DXVECTOR3& target : targets)
      for (float radius : radii)
        for (float now : {0.0f, 20.0f}) {
          SCOPED_TRACE(testing::Message() << "origin " << origin.x << "," << origin.z << " target " << target.x << ","
                                          << target.z << " radius " << radius << " now " << now);
          CompareWithReference(origin, target, radius, 0, now);
        }
}

}  // namespace

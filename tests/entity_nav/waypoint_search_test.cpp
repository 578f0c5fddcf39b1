#include <cfloat>

#include "NavFixture.h"

using namespace navtest;

namespace {

class WaypointSearchTest : public NavTest {};

// 0 - 1 - 2 - 3 in a line, 4 linked to 1 and 3 as a detour off the line.
std::vector<NodeDef> LineWithDetour() {
  std::vector<NodeDef> s = {{0, 0, 0, {}}, {100, 0, 0, {}}, {200, 0, 0, {}}, {300, 0, 0, {}}, {200, 0, 300, {}}};
  Join(s, 0, 1);
  Join(s, 1, 2);
  Join(s, 2, 3);
  Join(s, 1, 4);
  Join(s, 4, 3);
  return s;
}

TEST_F(WaypointSearchTest, AStarFindsRoutesAndKeepsItsRules) {
  struct Case {
    const char* name;
    uint32_t start, goal;
    int blocked;  // node index to block, -1 none
    int busy;     // node reserved into the future, -1 none
    bool found;
    std::vector<uint32_t> path;
  };
  const Case cases[] = {
      {"straight line", 0, 3, -1, -1, true, {0, 1, 2, 3}},
      {"start equals goal", 2, 2, -1, -1, true, {2}},
      {"blocked node avoided", 0, 3, 2, -1, true, {0, 1, 4, 3}},
      {"busy node still expanded", 0, 3, -1, 2, true, {0, 1, 2, 3}},
      {"goal blocked", 0, 3, 3, -1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeWeb(LineWithDetour());
    if (c.blocked >= 0) Waypoints.nodes[size_t(c.blocked)].blocked = 1;
    if (c.busy >= 0) Waypoints.nodes[size_t(c.busy)].busyUntil = 1000.0f;
    AStartPathFinder finder;
    std::vector<uint32_t> path = {77};
    const bool found = finder.FindPath(c.start, c.goal, path);
    EXPECT_EQ(found, c.found);
    if (c.found) EXPECT_EQ(path, c.path);
  }
}

TEST_F(WaypointSearchTest, AStarFailuresLeaveOrClearThePath) {
  // Two islands: 0-1 and 2-3.
  std::vector<NodeDef> s = {{0, 0, 0, {}}, {100, 0, 0, {}}, {500, 0, 0, {}}, {600, 0, 0, {}}};
  Join(s, 0, 1);
  Join(s, 2, 3);
  MakeWeb(s);
  AStartPathFinder finder;
  std::vector<uint32_t> path = {9, 9};
  EXPECT_FALSE(finder.FindPath(0, 3, path));
  EXPECT_TRUE(path.empty());
  EXPECT_TRUE(finder.OpenList().empty());
  EXPECT_EQ(finder.ClosedList().size(), 2u);
  // Out of range (the node count itself) or disabled ends change nothing.
  path = {9};
  EXPECT_FALSE(finder.FindPath(0, 4, path));
  Waypoints.nodes[0].enabled = 0;
  EXPECT_FALSE(finder.FindPath(0, 1, path));
  EXPECT_EQ(path, std::vector<uint32_t>{9});
  EXPECT_EQ(finder.ClosedList().size(), 2u);
}

TEST_F(WaypointSearchTest, AStarNeverReparentsAndTakesTheEarlierTie) {
  // From 0 the goal 3 is reached through 1 (first link) or 2; both detours
  // have equal estimates, so the one appended first (1) wins.
  std::vector<NodeDef> s = {{0, 0, 0, {}}, {100, 0, 100, {}}, {100, 0, -100, {}}, {200, 0, 0, {}}};
  Join(s, 0, 1);
  Join(s, 0, 2);
  Join(s, 1, 3);
  Join(s, 2, 3);
  MakeWeb(s);
  AStartPathFinder finder;
  std::vector<uint32_t> path;
  ASSERT_TRUE(finder.FindPath(0, 3, path));
  EXPECT_EQ(path, (std::vector<uint32_t>{0, 1, 3}));
}

TEST_F(WaypointSearchTest, NextHopsFollowTheLinks) {
  MakeWeb(LineWithDetour());
  EXPECT_EQ(GetWaypointNextHop(0, 3), 1);
  EXPECT_EQ(GetWaypointNextHop(1, 3), 2);  // the earlier link of equal hop count
  EXPECT_EQ(GetWaypointNextHop(4, 0), 1);
  EXPECT_EQ(GetWaypointNextHop(2, 3), -1);  // one link long: the destination itself
  EXPECT_EQ(GetWaypointNextHop(3, 3), -1);
  EXPECT_EQ(GetWaypointNextHop(0, 5), -1);  // outside the web
  EXPECT_EQ(GetWaypointNextHop(7, 0), -1);
  // A new web rebuilds the table.
  std::vector<NodeDef> s = {{0, 0, 0, {}}, {100, 0, 0, {}}, {200, 0, 0, {}}};
  Join(s, 0, 1);
  MakeWeb(s);
  EXPECT_EQ(GetWaypointNextHop(0, 2), -1);  // no route
}

TEST_F(WaypointSearchTest, NearestNodesUseAStrictRadiusAndTheGroup) {
  std::vector<NodeDef> s = {{0, 0, 0, {}}, {100, 0, 0, {}}, {100, 0, 0, {}}, {300, 0, 0, {}, 2}};
  MakeWeb(s);
  const float a[3] = {90, 0, 0}, b[3] = {290, 0, 0};
  int32_t na = 5, nb = 5;
  EXPECT_EQ(FindNearestWaypoint(a, b, 1000.0f, 1, na, nb), 1);
  EXPECT_EQ(na, 1);  // the earliest of equal distances
  EXPECT_EQ(nb, 1);  // node 3 (nearer) is of group 2
  EXPECT_EQ(FindNearestWaypoint(a, b, 10.0f, 1, na, nb), -1);  // exactly at the radius: not found
  EXPECT_EQ(na, -1);
  EXPECT_EQ(FindNearestWaypoint(a, b, 2000.0f, 2, na, nb), 1);
  EXPECT_EQ(na, 3);
}

TEST_F(WaypointSearchTest, BusyMarkingNeverShortensAReservation) {
  MakeWeb({{0, 0, 0, {}}});
  GetStepTime()->now = 10.0f;
  BusyWayPoint(0, 5.0f);
  EXPECT_FLOAT_EQ(Waypoints.nodes[0].busyUntil, 15.0f);
  BusyWayPoint(0, 1.0f);
  EXPECT_FLOAT_EQ(Waypoints.nodes[0].busyUntil, 15.0f);
  BusyWayPoint(1, 100.0f);  // out of range: nothing
  EXPECT_FLOAT_EQ(Waypoints.nodes[0].busyUntil, 15.0f);
}

// Webs whose counts and links disagree with their data: cut with a log row,
// and every query stays inside the data (checked under AddressSanitizer).
TEST_F(WaypointSearchTest, DamagedWebsAreCutNotOverread) {
  struct Case {
    const char* name;
    void (*damage)();
    uint32_t expectLinksOfNode0;
  };
  const Case cases[] = {
      {"link count above the links held", [] { Waypoints.nodes[0].linkCount = 1000; }, 1},
      {"link count below the links held", [] { Waypoints.nodes[1].linkCount = 0; }, 1},
      {"link to no node", [] { Waypoints.links[0].push_back(99), ++Waypoints.nodes[0].linkCount; }, 1},
      {"negative link", [] { Waypoints.links[0].push_back(-4), ++Waypoints.nodes[0].linkCount; }, 1},
      {"fewer link lists than nodes", [] { Waypoints.links.resize(2); }, 1},
      {"more than 255 links",
       [] {
         Waypoints.links[0].assign(300, 1);
         Waypoints.nodes[0].linkCount = 300;
       },
       255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeWeb(LineWithDetour());
    c.damage();
    const uint32_t count = uint32_t(Waypoints.nodes.size());
    for (uint32_t f = 0; f <= count; ++f)
      for (uint32_t t = 0; t <= count; ++t) {
        const int32_t hop = GetWaypointNextHop(f, t);
        EXPECT_LT(hop, int32_t(count));
      }
    EXPECT_EQ(GetWaypointLinks(0).count, c.expectLinksOfNode0);
    AStartPathFinder finder;
    std::vector<uint32_t> path;
    finder.FindPath(0, count - 1, path);
    for (uint32_t n : path) EXPECT_LT(n, count);
    EXPECT_EQ(Waypoints.links.size(), Waypoints.nodes.size());
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(Waypoints.nodes[i].linkCount, Waypoints.links[i].size());
  }
}

TEST_F(WaypointSearchTest, WebTooBigForTheTableAnswersNoHops) {
  std::vector<NodeDef> s(kMaxNextHopNodes + 1, NodeDef{0, 0, 0, {}});
  Join(s, 0, 1);
  Join(s, 1, 2);
  MakeWeb(s);
  EXPECT_EQ(GetWaypointNextHop(0, 2), -1);
  AStartPathFinder finder;
  std::vector<uint32_t> path;
  EXPECT_TRUE(finder.FindPath(0, 2, path));  // A* does not need the table
}

}  // namespace

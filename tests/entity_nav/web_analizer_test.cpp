#include "entity/helpers/WebAnalizer.h"

#include "NavFixture.h"

using namespace navtest;

namespace {

class WebAnalizerTest : public NavTest {};

// A line of nodes 100 apart along x, starting at 0.
void Line(int n, int32_t group = 0) {
  std::vector<NodeDef> s;
  for (int i = 0; i < n; ++i) s.push_back({100.0f * i, 0, 0, {}, group});
  for (int i = 0; i + 1 < n; ++i) Join(s, i, i + 1);
  MakeWeb(s);
}

std::vector<int32_t> Nodes(const CWebAnalizer& a) {
  std::vector<int32_t> out;
  for (const WebAnalysisRecord& r : a.Results()) out.push_back(r.node);
  return out;
}

TEST_F(WebAnalizerTest, FloodKeepsToRadiusGroupAndReservations) {
  struct Case {
    const char* name;
    float radius;
    int busyNode;
    int otherGroupNode;
    std::vector<int32_t> reached;
  };
  const Case cases[] = {
      {"whole line", 1000, -1, -1, {0, 1, 2, 3, 4}},
      {"radius cuts the flood", 250, -1, -1, {0, 1, 2}},
      {"radius below the first link", 50, -1, -1, {0}},
      {"busy node stops the walk", 1000, 2, -1, {0, 1}},
      {"other group stops the walk", 1000, -1, 3, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line(5);
    GetStepTime()->now = 5.0f;
    if (c.busyNode >= 0) Waypoints.nodes[size_t(c.busyNode)].busyUntil = 6.0f;
    if (c.otherGroupNode >= 0) Waypoints.nodes[size_t(c.otherGroupNode)].group = 3;
    CWebAnalizer a;
    a.Analize(D3DXVECTOR3(-30, 0, 0), c.radius);
    EXPECT_EQ(Nodes(a), c.reached);
    // Predecessors lie earlier; path lengths add up from the origin.
    ASSERT_FALSE(a.Results().empty());
    EXPECT_FLOAT_EQ(a.Results()[0].pathLength, 30.0f);
    for (size_t i = 1; i < a.Results().size(); ++i) {
      EXPECT_LT(a.Results()[i].predecessor, int32_t(i));
      EXPECT_FLOAT_EQ(a.Results()[i].pathLength, 30.0f + 100.0f * float(i));
    }
  }
}

TEST_F(WebAnalizerTest, ReservationEndsWithGameTime) {
  Line(3);
  Waypoints.nodes[1].busyUntil = 6.0f;
  GetStepTime()->now = 5.0f;
  CWebAnalizer a;
  a.Analize(D3DXVECTOR3(0, 0, 0), 1000);
  EXPECT_EQ(Nodes(a), (std::vector<int32_t>{0}));
  GetStepTime()->now = 6.0f;
  a.Analize(D3DXVECTOR3(0, 0, 0), 1000);
  EXPECT_EQ(Nodes(a), (std::vector<int32_t>{0, 1, 2}));
}

// The 8-bit visit stamp wraps; nodes never visited (stamp 0) and nodes last
// visited 256 analyses ago must still be reached.
TEST_F(WebAnalizerTest, VisitStampWrapDoesNotHideNodes) {
  Line(4);
  CWebAnalizer a;
  for (int i = 0; i < 600; ++i) {
    // Only every 256th analysis reaches the far nodes, so their stamps are old.
    const float radius = (i % 256 == 0) ? 1000.0f : 150.0f;
    a.Analize(D3DXVECTOR3(0, 0, 0), radius);
    ASSERT_EQ(a.Results().size(), radius > 500 ? 4u : 2u) << "analysis " << i;
    EXPECT_NE(CurrentWebVisitStamp(), 0);
  }
  // A web loaded with stamps already set from the file.
  Line(4);
  for (WaypointNode& n : Waypoints.nodes) n.visitStamp = uint8_t(CurrentWebVisitStamp() + 1);
  a.Analize(D3DXVECTOR3(0, 0, 0), 1000);
  EXPECT_EQ(a.Results().size(), 4u);
}

TEST_F(WebAnalizerTest, EmptyWebCallsNoFilterAndChoosesNothing) {
  Line(3, 7);  // group 7, the analyzer keeps to group 0
  CWebAnalizerFilter_SafeMovePoint f;
  CWebAnalizer a;
  a.SetFilter(&f);
  a.Analize(D3DXVECTOR3(0, 0, 0), 1000);
  EXPECT_TRUE(a.Results().empty());
  EXPECT_EQ(f.chosenIndex, -1);
  std::vector<NavPoint> pts = {NavPoint{}};
  a.BuildPathFromResult(0, pts);
  EXPECT_TRUE(pts.empty());
}

struct StopAfterOne : CWebAnalizerFilter {
  bool OnStep(CWebAnalizer&) override { return false; }
  bool OnNode(CWebAnalizer&, WebAnalysisRecord& r) override { return r.node != 3; }
};

TEST_F(WebAnalizerTest, FilterHooksStopAndRefuse) {
  Line(5);
  StopAfterOne stop;
  CWebAnalizer a;
  a.SetFilter(&stop);
  a.Analize(D3DXVECTOR3(0, 0, 0), 1000);
  EXPECT_EQ(Nodes(a), (std::vector<int32_t>{0}));  // the next layer's frontier is not kept
  struct Refuse : CWebAnalizerFilter {
    bool OnNode(CWebAnalizer&, WebAnalysisRecord& r) override { return r.node != 2; }
  } refuse;
  a.SetFilter(&refuse);
  a.Analize(D3DXVECTOR3(0, 0, 0), 1000);
  EXPECT_EQ(Nodes(a), (std::vector<int32_t>{0, 1}));
}

TEST_F(WebAnalizerTest, FiltersChooseByTheirRules) {
  Line(6);
  CWebAnalizer a;
  CWebAnalizerFilter_SafeMovePoint safe;
  safe.target = D3DXVECTOR3(260, 0, 0);
  a.SetFilter(&safe);
  a.Analize(D3DXVECTOR3(0, 0, 0), 1000);
  EXPECT_EQ(safe.chosenIndex, 3);
  ASSERT_NE(safe.chosen, nullptr);
  EXPECT_EQ(safe.chosen->node, 3);
  // One candidate in the wander range (path 400 to 2000, within 2000 of the
  // target): whatever the draw, that one.
  Line(5);
  CWebAnalizerFilter_WanderPoint wander;
  wander.target = D3DXVECTOR3(0, 0, 0);
  a.SetFilter(&wander);
  for (int i = 0; i < 5; ++i) {
    a.Analize(D3DXVECTOR3(0, 0, 0), 1000);
    EXPECT_EQ(wander.chosenIndex, 4);
  }
  CWebAnalizerFilter_SearchPoint search;  // path 500 to 1000: nobody
  a.SetFilter(&search);
  a.Analize(D3DXVECTOR3(0, 0, 0), 1000);
  EXPECT_EQ(search.chosenIndex, -1);
}

TEST_F(WebAnalizerTest, PathsRunDestinationFirst) {
  Line(4);
  CWebAnalizer a;
  a.Analize(D3DXVECTOR3(0, 0, 0), 1000);
  CPathTraking path;
  path.BuildFromAnalysis(&a, 3, false);
  ASSERT_EQ(path.points.size(), 4u);
  EXPECT_EQ(path.points.front().node, 3);
  EXPECT_EQ(path.points.back().node, 0);
  EXPECT_EQ(path.goal, D3DXVECTOR3(300, 0, 0));
  EXPECT_EQ(path.gap, 0.0f);
  // With nothing in the way a straight corridor collapses to its ends.
  path.Smooth();
  ASSERT_EQ(path.points.size(), 2u);
  EXPECT_EQ(path.points.front().node, 3);
  EXPECT_EQ(path.points.back().node, 0);
  D3DXVECTOR3 p;
  int32_t node = -1;
  ASSERT_TRUE(path.GetLastPoint(p, &node));
  EXPECT_EQ(node, 0);
  // The length runs to the destination end first: 0->300, then 300->0.
  EXPECT_FLOAT_EQ(path.GetLength(), 300.0f + 300.0f);
  path.PopLastPoint();
  path.PopLastPoint();
  path.PopLastPoint();
  EXPECT_FALSE(path.GetLastPoint(p));
}

TEST_F(WebAnalizerTest, PlanSafeMoveLeadsFromTheWebToTheGoal) {
  Line(4);
  CPathTraking path;
  path.start = D3DXVECTOR3(-5000, 0, 0);  // far from the web
  path.goal = D3DXVECTOR3(320, 0, 50);
  path.PlanSafeMove();
  ASSERT_FALSE(path.points.empty());
  EXPECT_EQ(path.points.front().position, path.goal);
  EXPECT_EQ(path.points.front().node, -1);
  EXPECT_EQ(path.gap, 0.0f);
  for (const NavPoint& pt : path.points) EXPECT_NE(pt.position, path.start);
  // No web: nothing changes.
  Waypoints.Clear();
  CPathTraking none;
  none.PlanSafeMove();
  EXPECT_TRUE(none.points.empty());
  EXPECT_EQ(none.gap, FLT_MAX);
}

}  // namespace

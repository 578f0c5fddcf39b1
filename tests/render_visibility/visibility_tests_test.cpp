// The visibility tests against a frustum and the plane block: one table of
// boxes with the answers of every box test, including boxes that touch a
// plane and values of -0.0 at the deciding corner; spheres, point lists and
// quads; mirror views; portal frustums with skip bytes and skip lists; the
// baking variants; the frustum from a matrix and the three-plane meeting.
#include <cmath>
#include <limits>

#include "visibility_test_util.h"

namespace {

// A frustum that is the box [-10, 10]^3 (planes in the frustum's order:
// right, left, top, bottom, far, near), with d of the right plane given.
ViewFrustum BoxFrustum(float rightD = 10.0f) {
  ViewFrustum f{};
  const D3DXPLANE planes[6] = {{-1, 0, 0, rightD}, {1, 0, 0, 10}, {0, -1, 0, 10},
                               {0, 1, 0, 10},      {0, 0, -1, 10}, {0, 0, 1, 10}};
  for (int i = 0; i < 6; ++i) {
    f.planes[i] = planes[i];
    f.cornerFlags[i] = (planes[i].a < 0 ? 1u : 0u) | (planes[i].b < 0 ? 2u : 0u) | (planes[i].c < 0 ? 4u : 0u);
  }
  return f;
}

// The block with the frustum's planes as view slots 5-10 (near, left, right,
// far, bottom, top) and the given portal frustums after them.
void UseBlock(const ViewFrustum& f, int portals = 0) {
  VisibilityPlanes.assign(kPortalSlotBase + 5 * size_t(portals), PlaneSlot());
  const int order[6] = {5, 1, 0, 4, 3, 2};
  for (int i = 0; i < 6; ++i) {
    VisibilityPlanes[kViewSlot + i].plane = f.planes[order[i]];
    VisibilityPlanes[kViewSlot + i].pointTerm = -f.planes[order[i]].d;
  }
  for (int i = 0; i < 5; ++i) {
    VisibilityPlanes[i].plane = D3DXPLANE(0, 0, 0, 1);
    VisibilityPlanes[i].pointTerm = -1;
  }
  FrameViewFrustum = f;
  PortalFrameCount = 0;
}

void SetSlot(uint32_t slot, const D3DXPLANE& p) {
  VisibilityPlanes[slot].plane = p;
  VisibilityPlanes[slot].pointTerm = -p.d;
}

// Portal frustum k hides the region 2 < x < 4, |y| < 3, |z| < 3 (negative side
// of all five planes).
void HideSlab(uint32_t k) {
  const uint32_t j = kPortalSlotBase + 5 * k;
  SetSlot(j + 0, D3DXPLANE(-1, 0, 0, 2));
  SetSlot(j + 1, D3DXPLANE(1, 0, 0, -4));
  SetSlot(j + 2, D3DXPLANE(0, 1, 0, -3));
  SetSlot(j + 3, D3DXPLANE(0, -1, 0, -3));
  SetSlot(j + 4, D3DXPLANE(0, 0, 1, -3));
}

class BoxTests : public VisibilityTest {};

TEST_F(BoxTests, TableOfBoxesAgainstTheFrustumAndTheBlock) {
  const float nz = -0.0f;
  struct Case {
    const char* name;
    float rightD;
    D3DXVECTOR3 min, max;
    int visible;       // ViewFrustum::IsBoxVisible (= IsBoxInside without portals)
    int outsideView;   // IsBoxOutsideView
  };
  const Case cases[] = {
      {"wholly inside", 10, {-1, -1, -1}, {1, 1, 1}, 1, 0},
      {"crossing the right plane", 10, {5, -1, -1}, {15, 1, 1}, 2, 0},
      {"wholly outside the right plane", 10, {11, -1, -1}, {12, 1, 1}, 0, 1},
      {"touching the right plane from outside (value 0)", 10, {10, -1, -1}, {12, 1, 1}, 2, 0},
      {"touching the right plane from inside", 10, {0, -1, -1}, {10, 1, 1}, 1, 0},
      {"outside the near plane", 10, {-1, -1, -12}, {1, 1, -11}, 0, 1},
      // Right plane -x - 0.0 >= 0: the deciding corner gives -0.0 exactly.
      {"p-vertex value -0.0", nz, {0, -5, -5}, {1, -1, -1}, 2, 1},
      {"p-vertex value +0.0", 0.0f, {0, 1, 1}, {1, 5, 5}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ViewFrustum f = BoxFrustum(c.rightD);
    UseBlock(f);
    EXPECT_EQ(f.IsBoxVisible(c.max, c.min), c.visible);
    EXPECT_EQ(f.IsBoxInside(c.max, c.min), c.visible);
    EXPECT_EQ(IsBoxOutsideView(c.min, c.max), c.outsideView);
    EXPECT_EQ(BoxOutsidePlanes(c.min, c.max, &VisibilityPlanes[kViewSlot], 6), c.outsideView);
    EXPECT_EQ(f.BoxVisibleThroughPortals(c.max, c.min, nullptr), 1);
  }
}

TEST_F(BoxTests, PortalFrustumsHideWhatLiesWhollyInsideThem) {
  const ViewFrustum f = BoxFrustum();
  UseBlock(f, 2);
  HideSlab(0);
  PortalFrameCount = 1;
  const D3DXVECTOR3 inMin(2.5f, -1, -1), inMax(3.5f, 1, 1);
  const D3DXVECTOR3 touchMin(2, -1, -1), touchMax(3, 1, 1);  // on the portal plane: still hidden
  const D3DXVECTOR3 outMin(3, -1, -1), outMax(5, 1, 1);     // reaches out of the region
  struct Case {
    const char* name;
    uint8_t portals;
    uint8_t skip;
    const std::vector<uint32_t>* skipList;
    D3DXVECTOR3 min, max;
    int visible, through, outsideView;
  };
  const std::vector<uint32_t> listed = {kPortalSlotBase};
  const std::vector<uint32_t> other = {kPortalSlotBase + 5};
  const Case cases[] = {
      {"inside the region", 1, 0, nullptr, inMin, inMax, 0, 0, 1},
      {"touching the portal plane", 1, 0, nullptr, touchMin, touchMax, 0, 0, 1},
      {"reaching out of the region", 1, 0, nullptr, outMin, outMax, 1, 1, 0},
      {"portals off", 0, 0, nullptr, inMin, inMax, 1, 1, 0},
      {"portals 2 count as on", 2, 0, nullptr, inMin, inMax, 0, 0, 1},
      {"frustum skipped by its byte", 1, 1, nullptr, inMin, inMax, 1, 1, 0},
      {"frustum in the skip list", 1, 0, &listed, inMin, inMax, 0, 1, 1},
      {"another frustum in the skip list", 1, 0, &other, inMin, inMax, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cv::portals = c.portals;
    VisibilityPlanes[kPortalSlotBase].skip = c.skip;
    EXPECT_EQ(f.IsBoxVisible(c.max, c.min), c.visible);
    EXPECT_EQ(f.IsBoxInside(c.max, c.min), 1);  // no portals
    EXPECT_EQ(f.BoxVisibleThroughPortals(c.max, c.min, c.skipList), c.through);
    EXPECT_EQ(IsBoxOutsideView(c.min, c.max), c.outsideView);
  }
  EXPECT_TRUE(IsInSkipList(kPortalSlotBase, &listed));
  EXPECT_FALSE(IsInSkipList(kPortalSlotBase, nullptr));
}

// During a mirror view the frustum's box tests report a box outside a mirror
// plane as visible, while the block's tests report it outside.
TEST_F(BoxTests, MirrorPlanesDuringAMirrorView) {
  const ViewFrustum f = BoxFrustum();
  UseBlock(f);
  SetSlot(kMirrorSlot, D3DXPLANE(0, 0, 1, 0));  // keep z >= 0
  const D3DXVECTOR3 mn(-1, -1, -5), mx(1, 1, -2);
  const float points[2][3] = {{0, 0, -3}, {0, 0, -4}};
  const float quad[4][3] = {{-1, -1, -3}, {1, -1, -3}, {1, 1, -3}, {-1, 1, -3}};
  MainPassFlag = 0;
  EXPECT_EQ(f.IsBoxVisible(mx, mn), 1);
  EXPECT_EQ(f.IsBoxInside(mx, mn), 1);
  EXPECT_EQ(IsBoxOutsideView(mn, mx), 1);
  EXPECT_EQ(SphereInView(D3DXVECTOR3(0, 0, -3), 1.0f), 0);
  EXPECT_FALSE(PointListInViewPlanes(&points[0][0], 2, 12));
  EXPECT_EQ(QuadInViewPlanes(quad), 0);
  EXPECT_EQ(QuadInView(quad), 1);  // view planes only
  MainPassFlag = 1;
  EXPECT_EQ(f.IsBoxVisible(mx, mn), 1);
  EXPECT_EQ(IsBoxOutsideView(mn, mx), 0);
  EXPECT_EQ(SphereInView(D3DXVECTOR3(0, 0, -3), 1.0f), 1);
  EXPECT_TRUE(PointListInViewPlanes(&points[0][0], 2, 12));
  EXPECT_EQ(QuadInViewPlanes(quad), 1);
}

class SphereAndPointTests : public VisibilityTest {};

TEST_F(SphereAndPointTests, SpheresTouchingAPlane) {
  const ViewFrustum f = BoxFrustum();
  UseBlock(f, 1);
  struct Case {
    const char* name;
    D3DXVECTOR3 centre;
    float radius;
    bool contains;
    int inView;
  };
  const Case cases[] = {
      {"inside", {0, 0, 0}, 1, true, 1},
      {"crossing", {10, 0, 0}, 1, true, 1},
      {"touching from outside", {12, 0, 0}, 2, true, 1},
      {"just outside", {12.5f, 0, 0}, 2, false, 0},
      {"zero radius on the plane", {10, 0, 0}, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f.ContainsSphere(c.centre, c.radius), c.contains);
    EXPECT_EQ(SphereInView(c.centre, c.radius), c.inView);
    EXPECT_EQ(SphereInViewNear(&c.centre.x, c.radius), c.inView);
  }
  // A sphere inside the region a portal frustum hides.
  HideSlab(0);
  PortalFrameCount = 1;
  EXPECT_EQ(SphereInView(D3DXVECTOR3(3, 0, 0), 0.5f), 0);
  EXPECT_EQ(SphereInView(D3DXVECTOR3(3, 0, 0), 1.5f), 1);
  VisibilityPlanes[kPortalSlotBase].skip = 1;
  EXPECT_EQ(SphereInView(D3DXVECTOR3(3, 0, 0), 0.5f), 1);
}

TEST_F(SphereAndPointTests, PointListsAndQuads) {
  const ViewFrustum f = BoxFrustum();
  UseBlock(f);
  // Spread on both sides of every plane, none inside: the frustum's test
  // still answers 1.
  const float spread[6][3] = {{20, 0, 0}, {-20, 0, 0}, {0, 20, 0}, {0, -20, 0}, {0, 0, 20}, {0, 0, -20}};
  EXPECT_EQ(f.PointsInView(&spread[0][0], 6), 1);
  const float beyond[2][3] = {{11, 0, 0}, {30, 5, 5}};
  EXPECT_EQ(f.PointsInView(&beyond[0][0], 2), 0);
  const float onPlane[1][3] = {{10, 0, 0}};  // value 0 is not below 0
  EXPECT_EQ(f.PointsInView(&onPlane[0][0], 1), 1);
  // The block's point test needs a point above the point term: on the plane is not.
  EXPECT_FALSE(PointListInViewPlanes(&onPlane[0][0], 1, 12));
  EXPECT_EQ(PointListInView(&onPlane[0][0], 1, 12), 0);
  const float inside[2][3] = {{30, 0, 0}, {9, 0, 0}};
  EXPECT_TRUE(PointListInViewPlanes(&inside[0][0], 2, 12));
  // A stride larger than three floats.
  const float strided[2][4] = {{30, 0, 0, 99}, {9, 0, 0, 99}};
  EXPECT_TRUE(PointListInViewPlanes(&strided[0][0], 2, 16));
  const float quadOut[4][3] = {{11, 0, 0}, {12, 0, 0}, {12, 1, 0}, {11, 1, 0}};
  const float quadPartly[4][3] = {{9, 0, 0}, {12, 0, 0}, {12, 1, 0}, {9, 1, 0}};
  EXPECT_EQ(QuadInView(quadOut), 0);
  EXPECT_EQ(QuadInView(quadPartly), 1);
}

// The camera list hides points and spheres for the worker's tests.
TEST_F(SphereAndPointTests, CameraListHidesPointsAndSpheres) {
  const ViewFrustum f = BoxFrustum();
  UseBlock(f);
  const float c[4][3] = {{2, -3, -3}, {2, 3, -3}, {2, 3, 3}, {2, -3, 3}};
  static MapPortal portal = Portal(c);
  CameraPortalList.assign(5, PlaneSlot());
  const D3DXPLANE planes[5] = {{-1, 0, 0, 2}, {1, 0, 0, -4}, {0, 1, 0, -3}, {0, -1, 0, -3}, {0, 0, 1, -3}};
  for (int i = 0; i < 5; ++i) {
    CameraPortalList[i].plane = planes[i];
    CameraPortalList[i].pointTerm = -planes[i].d;
  }
  CameraPortalList[0].portal = &portal;
  CameraPortalCount = 1;
  const float hidden[2][3] = {{3, 0, 0}, {3.5f, 1, 1}};
  const float seen[2][3] = {{3, 0, 0}, {5, 1, 1}};
  EXPECT_EQ(PointListInView(&hidden[0][0], 2, 12), 0);
  EXPECT_EQ(PointListInView(&seen[0][0], 2, 12), 1);
  const float centre[3] = {3, 0, 0};
  // The sphere stands for four points in the portal's diagonals at radius x
  // sqrt(2): radius 3 puts them on the region's edges (hidden), 4 beyond.
  EXPECT_EQ(SphereInViewNear(centre, 0.5f), 0);
  EXPECT_EQ(SphereInViewNear(centre, 3.0f), 0);
  EXPECT_EQ(SphereInViewNear(centre, 4.0f), 1);
  cv::portals = 0;
  EXPECT_EQ(PointListInView(&hidden[0][0], 2, 12), 1);
  EXPECT_EQ(SphereInViewNear(centre, 0.5f), 1);
}

class BakingTests : public VisibilityTest {};

TEST_F(BakingTests, ParentResultsCarryToChildren) {
  const ViewFrustum f = BoxFrustum();
  UseBlock(f, 1);
  HideSlab(0);
  PortalFrameCount = 1;
  // Outside a view plane: hidden.
  EXPECT_EQ(BoxInViewForBaking(D3DXVECTOR3(11, 0, 0), D3DXVECTOR3(12, 1, 1)), 1);
  // Inside the portal's region: hidden.
  EXPECT_EQ(BoxInViewForBaking(D3DXVECTOR3(2.5f, -1, -1), D3DXVECTOR3(3.5f, 1, 1)), 1);
  // Visible and wholly inside the view planes: the cell word is set.
  EXPECT_EQ(BoxInViewForBaking(D3DXVECTOR3(-5, -5, -5), D3DXVECTOR3(-4, -4, -4)), 0);
  EXPECT_EQ(CellInsideWord, 1u);
  EXPECT_EQ(BoxInViewForBaking(D3DXVECTOR3(5, -1, -1), D3DXVECTOR3(15, 1, 1)), 0);
  EXPECT_EQ(CellInsideWord, 0u);
  // A child box beyond the portal's edge: the frustum can hide nothing of it.
  CellInsideWord = 0;
  BakeStateWord = 0;
  EXPECT_EQ(CellBoxInViewForBaking(D3DXVECTOR3(5, -1, -1), D3DXVECTOR3(6, 1, 1)), 0);
  EXPECT_EQ(VisibilityPlanes[kPortalSlotBase].state, 1u);
  EXPECT_EQ(NodeInsideWord, 1u);
  // The span test skips that frustum now; with "portals" 2 it tests none.
  NodeInsideWord = 0;
  EXPECT_EQ(SpanInViewForBaking(D3DXVECTOR3(2.5f, -1, -1), D3DXVECTOR3(3.5f, 1, 1)), 0);
  VisibilityPlanes[kPortalSlotBase].state = 0;
  EXPECT_EQ(SpanInViewForBaking(D3DXVECTOR3(2.5f, -1, -1), D3DXVECTOR3(3.5f, 1, 1)), 1);
  cv::portals = 2;
  EXPECT_EQ(SpanInViewForBaking(D3DXVECTOR3(2.5f, -1, -1), D3DXVECTOR3(3.5f, 1, 1)), 0);
}

TEST(FrustumFromMatrix, PlanesFlagsAndCorners) {
  D3DXMATRIX view, projection, m;
  const D3DXVECTOR3 eye(0, 0, 0), at(0, 0, 1), up(0, 1, 0);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, 1.5707964f, 1.0f, 1.0f, 100.0f);
  D3DXMatrixMultiply(&m, &view, &projection);
  ViewFrustum f{};
  f.SetFromMatrix(m);
  const float s = std::sqrt(0.5f);
  // Right and left are mirror images about the view direction, through the eye.
  EXPECT_NEAR(f.planes[0].a, -s, 1e-5f);
  EXPECT_NEAR(f.planes[0].c, s, 1e-5f);
  EXPECT_NEAR(f.planes[1].a, s, 1e-5f);
  EXPECT_NEAR(f.planes[1].c, s, 1e-5f);
  EXPECT_NEAR(f.planes[0].d, 0.0f, 1e-5f);
  EXPECT_NEAR(f.planes[1].d, 0.0f, 1e-5f);
  EXPECT_NEAR(f.planes[2].b, -s, 1e-5f);  // top
  EXPECT_NEAR(f.planes[3].b, s, 1e-5f);   // bottom
  EXPECT_NEAR(f.planes[4].c, -1.0f, 1e-5f);  // far
  EXPECT_NEAR(f.planes[4].d, 100.0f, 1e-3f);
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(f.planes[i].a * f.planes[i].a + f.planes[i].b * f.planes[i].b + f.planes[i].c * f.planes[i].c,
                1.0f, 1e-5f);
  EXPECT_EQ(f.cornerFlags[0], 1u);  // a < 0
  EXPECT_EQ(f.cornerFlags[2], 2u);  // b < 0
  EXPECT_EQ(f.cornerFlags[4], 4u);  // c < 0
  EXPECT_EQ(f.cornerFlags[1], 0u);
  // Corner 7: far, bottom, right.
  EXPECT_NEAR(f.corners[7].x, 100.0f, 1e-2f);
  EXPECT_NEAR(f.corners[7].y, -100.0f, 1e-2f);
  EXPECT_NEAR(f.corners[7].z, 100.0f, 1e-2f);
  // Corner 1: far, top, left.
  EXPECT_NEAR(f.corners[1].x, -100.0f, 1e-2f);
  EXPECT_NEAR(f.corners[1].y, 100.0f, 1e-2f);
}

TEST(FrustumFromMatrix, ThreePlanesMeetInOnePointOrNone) {
  D3DXVECTOR3 p(7, 7, 7);
  ASSERT_EQ(IntersectThreePlanes(D3DXPLANE(1, 0, 0, -1), D3DXPLANE(0, 1, 0, -2), D3DXPLANE(0, 0, 1, -3), &p), 1);
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(p.y, 2.0f);
  EXPECT_FLOAT_EQ(p.z, 3.0f);
  const D3DXVECTOR3 keep(7, 7, 7);
  struct Case {
    const char* name;
    D3DXPLANE a, b, c;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case none[] = {
      {"two parallel planes", {1, 0, 0, -1}, {1, 0, 0, -2}, {0, 0, 1, 0}},
      {"denormal determinant", {1e-20f, 0, 0, 0}, {0, 1e-20f, 0, 0}, {0, 0, 1, 0}},
      {"infinite determinant", {inf, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
  };
  for (const Case& c : none) {
    SCOPED_TRACE(c.name);
    D3DXVECTOR3 q = keep;
    EXPECT_EQ(IntersectThreePlanes(c.a, c.b, c.c, &q), 0);
    EXPECT_EQ(q.x, keep.x);
  }
}

}  // namespace

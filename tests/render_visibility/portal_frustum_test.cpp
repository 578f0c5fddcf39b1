// Portal frustums built by the frame's visibility set-up: which portals make
// frustums (in view, large enough on screen, enabled, light portals only in
// visibility mode 2), nearest first with ties in index order, the view
// planes from the eye, and the camera portal list around the camera.
#include <cmath>

#include "visibility_test_util.h"
#include "scene/visibility/FrameVisibility.h"

namespace {

// A square portal in the plane z = z0, half size h, corners in the order
// whose plane normal is +z (eye at z < z0 on its negative side) or -z.
void Square(float out[4][3], float cx, float z0, float h, bool normalTowardsMinusZ) {
  const float xs[4] = {cx - h, cx - h, cx + h, cx + h}, ys[4] = {-h, h, h, -h};
  for (int i = 0; i < 4; ++i) {
    const int k = normalTowardsMinusZ ? i : 3 - i;
    out[k][0] = xs[i];
    out[k][1] = ys[i];
    out[k][2] = z0;
  }
}

class PortalFrustums : public VisibilityTest {
 protected:
  int Visible(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) { return FrameViewFrustum.IsBoxVisible(mx, mn); }
};

// Seen from either side, a box wholly beyond the portal is hidden; a box that
// reaches out of the portal's shadow is not.
TEST_F(PortalFrustums, PortalHidesWhatLiesBeyondItFromEitherSide) {
  float c[4][3];
  Square(c, 0, 100, 50, true);
  UsePortals({Portal(c)});
  struct Case {
    const char* name;
    D3DXVECTOR3 eye, target;
    D3DXVECTOR3 hiddenMin, hiddenMax, seenMin, seenMax;
  };
  const Case cases[] = {
      {"eye on the portal's front", {0, 0, 0}, {0, 0, 1}, {-20, -20, 290}, {20, 20, 310}, {140, -20, 290}, {160, 20, 310}},
      {"eye on the portal's back", {0, 0, 200}, {0, 0, 0}, {-20, -20, -10}, {20, 20, 10}, {90, -20, -10}, {110, 20, 10}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Look(k.eye, k.target);
    SetupFrameVisibility();
    ASSERT_EQ(PortalFrameCount, 1u);
    EXPECT_EQ(VisibilityPlanes[kPortalSlotBase].portal, &MapPortals[0]);
    // The eye is on the positive side of the portal's plane as built.
    const D3DXPLANE& p0 = VisibilityPlanes[kPortalSlotBase].plane;
    EXPECT_GT(p0.a * k.eye.x + p0.b * k.eye.y + p0.c * k.eye.z + p0.d, 0.0f);
    EXPECT_EQ(Visible(k.hiddenMin, k.hiddenMax), 0);
    EXPECT_NE(Visible(k.seenMin, k.seenMax), 0);
    EXPECT_EQ(IsBoxOutsideView(k.hiddenMin, k.hiddenMax), 1);
    EXPECT_EQ(MapPortals[0].used, 1);
    EXPECT_EQ(MapPortals[0].candidate, 0);
  }
}

TEST_F(PortalFrustums, WhichPortalsMakeFrustums) {
  Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
  float big[4][3], small[4][3], behind[4][3];
  Square(big, 0, 100, 50, true);
  // 48 pixels at 1024 wide: at distance 100 with a 90 degree view, half a
  // screen (512 px) is 100 units, so 9 units make a 46-pixel edge.
  Square(small, 0, 100, 4.5f, true);
  Square(behind, 0, -100, 50, true);
  struct Case {
    const char* name;
    MapPortal portal;
    uint8_t mode;
    uint32_t count;
    uint8_t skip;
  };
  const Case cases[] = {
      {"large and in view", Portal(big), 0, 1, 0},
      {"edges shorter than 3/64 of the screen", Portal(small), 0, 0, 0},
      {"behind the eye", Portal(behind), 0, 0, 0},
      {"disabled", Portal(big, 1), 0, 0, 0},
      {"light portal", Portal(big, 0, 1), 0, 0, 0},
      {"light portal in visibility mode 2", Portal(big, 0, 1), 2, 1, 1},
  };
  const D3DXVECTOR3 mn(-20, -20, 290), mx(20, 20, 310);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsePortals({c.portal});
    VisibilityMode = c.mode;
    SetupFrameVisibility();
    EXPECT_EQ(PortalFrameCount, c.count);
    if (c.count) {
      EXPECT_EQ(VisibilityPlanes[kPortalSlotBase].skip, c.skip);
      // A skipped frustum hides nothing in the frame tests.
      EXPECT_EQ(Visible(mn, mx), c.skip ? 1 : 0);
    } else {
      EXPECT_EQ(Visible(mn, mx), 1);
    }
  }
}

TEST_F(PortalFrustums, PortalsOffEmptiesTheListAndClearsTheBytes) {
  Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
  float c[4][3];
  Square(c, 0, 100, 50, true);
  MapPortal p = Portal(c);
  p.candidate = p.used = 1;
  UsePortals({p});
  cv::portals = 0;
  SetupFrameVisibility();
  EXPECT_EQ(PortalFrameCount, 0u);
  EXPECT_EQ(MapPortals[0].candidate, 0);
  EXPECT_EQ(MapPortals[0].used, 0);
  EXPECT_EQ(Visible(D3DXVECTOR3(-20, -20, 290), D3DXVECTOR3(20, 20, 310)), 1);
}

TEST_F(PortalFrustums, NearestFirstAndTiesInIndexOrder) {
  Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
  float a[4][3], b[4][3], nearer[4][3];
  Square(a, -60, 150, 40, true);
  Square(b, 60, 150, 40, true);  // the same distance as a
  Square(nearer, 0, 120, 20, true);
  UsePortals({Portal(a), Portal(b), Portal(nearer)});
  SetupFrameVisibility();
  ASSERT_EQ(PortalFrameCount, 3u);
  EXPECT_EQ(VisibilityPlanes[kPortalSlotBase].portal, &MapPortals[2]);
  EXPECT_EQ(VisibilityPlanes[kPortalSlotBase + 5].portal, &MapPortals[0]);
  EXPECT_EQ(VisibilityPlanes[kPortalSlotBase + 10].portal, &MapPortals[1]);
  for (int i = 0; i < 5; ++i)
    EXPECT_FLOAT_EQ(VisibilityPlanes[kPortalSlotBase + i].pointTerm, -VisibilityPlanes[kPortalSlotBase + i].plane.d);
}

// The view planes from the eye and the field of view: the side planes pass
// through the eye as mirror images, near lies one unit behind the eye, far at
// the far distance.
TEST_F(PortalFrustums, ViewPlanesFromTheEye) {
  UsePortals({});
  const D3DXVECTOR3 eye(10, 20, 30);
  Look(eye, eye + D3DXVECTOR3(0, 0, 1));
  SetupFrameVisibility();
  ASSERT_EQ(VisibilityPlanes.size(), kPortalSlotBase);
  auto value = [](uint32_t slot, const D3DXVECTOR3& p) {
    const D3DXPLANE& q = VisibilityPlanes[slot].plane;
    return q.a * p.x + q.b * p.y + q.c * p.z + q.d;
  };
  for (uint32_t s : {kViewLeft, kViewRight, kViewBottom, kViewTop}) EXPECT_NEAR(value(s, eye), 0.0f, 1e-3f);
  const D3DXPLANE& l = VisibilityPlanes[kViewLeft].plane;
  const D3DXPLANE& r = VisibilityPlanes[kViewRight].plane;
  EXPECT_NEAR(l.a, -r.a, 1e-6f);
  EXPECT_NEAR(l.c, r.c, 1e-6f);
  EXPECT_NEAR(value(kViewNear, eye + D3DXVECTOR3(0, 0, -1)), 0.0f, 1e-4f);
  EXPECT_NEAR(value(kViewFar, eye + D3DXVECTOR3(0, 0, cv::zfar)), 0.0f, 1e-2f);
  EXPECT_GT(value(kViewFar, eye), 0.0f);
  EXPECT_FLOAT_EQ(VisibilityPlanes[kViewLeft].pointTerm, -l.d);
  // A point straight ahead is inside all six.
  const float ahead[1][3] = {{eye.x, eye.y, eye.z + 100}};
  EXPECT_TRUE(PointListInViewPlanes(&ahead[0][0], 1, 12));
  const float aside[1][3] = {{eye.x + 200, eye.y, eye.z + 100}};
  EXPECT_FALSE(PointListInViewPlanes(&aside[0][0], 1, 12));
}

// The camera list takes every enabled portal around the camera, in view or
// not, light portals included.
TEST_F(PortalFrustums, CameraListAroundTheCamera) {
  Look(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1));
  float ahead[4][3], behind[4][3], off[4][3];
  Square(ahead, 0, 100, 50, true);
  Square(behind, 0, -60, 50, true);
  Square(off, 0, 300, 50, true);
  UsePortals({Portal(ahead), Portal(behind, 0, 1), Portal(off, 1)});
  SetupFrameVisibility();
  BuildPortalFrustums();
  ASSERT_EQ(CameraPortalCount, 2u);
  EXPECT_EQ(CameraPortalList[0].portal, &MapPortals[1]);  // nearest first
  EXPECT_EQ(CameraPortalList[5].portal, &MapPortals[0]);
  const float hidden[2][3] = {{0, 0, 300}, {5, 5, 320}};
  EXPECT_EQ(PointListInView(&hidden[0][0], 2, 12), 0);
  const float open[2][3] = {{0, 0, 300}, {400, 0, 300}};
  EXPECT_EQ(PointListInView(&open[0][0], 2, 12), 1);
}

}  // namespace

// Sun shadow splits: the settings, the light matrix fitted to a split (the
// split's slice of the view lands inside the unit cube), and the casters
// selected for a split by box, model rules and size-by-distance culling.
#include <algorithm>
#include <cmath>

#include "ShadowsFixture.h"
#include "app/GameWorker.h"

namespace shadowtest {
namespace {

// Fills the far distance, split count and one split distance with other values first, so the
// checks show that SetShadowSettingsDefaults overwrites old state rather than relying on a fresh
// start.
TEST_F(ShadowsTest, SplitSettingsDefaults) {
  // The last split distance expected below equals this value, so it has to be set before the
  // defaults are applied.
  PassState.farDistance = 9000;
  Deferred_Dir_Light.SplitCount = 5;
  Deferred_Dir_Light.SplitDistances[1] = 1;
  SetShadowSettingsDefaults();
  const DeferredDirLight& d = Deferred_Dir_Light;
  EXPECT_EQ(d.SplitCount, 3);
  const float distances[4] = {10, 1500, 3500, 9000};
  const float depth[4] = {0.00015f, 0.0002f, 0.0005f, 0.0005f};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(d.SplitDistances[i], distances[i]);
    EXPECT_FLOAT_EQ(d.DepthBias[i], depth[i]);
    EXPECT_FLOAT_EQ(d.SlopeBias[i], 2.5f);
  }
}

// A camera at eye looking along forward with a 60 degree view, 4:3, 1..10000.
SplitCamera Camera(const D3DXVECTOR3& eye, D3DXVECTOR3 forward, const D3DXVECTOR3& light, float nearD, float farD) {
  // The view is stored twice, as matrices and as plain fields such as eye, forward and aspect.
  // Both must describe the same camera, or the fit and the slice corners would disagree.
  SplitCamera c;
  // forward is a by-value copy, so callers can pass any non-zero length; c.forward below is the
  // unit vector.
  D3DXVec3Normalize(&forward, &forward);
  // The fixed up vector means forward must not point straight up or down, as the look-at matrix
  // would then be undefined.
  const D3DXVECTOR3 at = eye + forward, up(0, 1, 0);
  D3DXMatrixLookAtLH(&c.view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&c.projection, 60 * 0.017453292f, 4.0f / 3.0f, 1, 10000);
  c.eye = eye;
  c.forward = forward;
  c.fieldOfViewDegrees = 60;
  c.aspect = 4.0f / 3.0f;
  c.lightDirection = light;
  // The split's own range, separate from the 1 to 10000 of the projection matrix.
  c.nearDistance = nearD;
  c.farDistance = farD;
  // Wide enough to hold a slice out to 9000 from any eye used here, so the receiver box does not
  // cut the fit short.
  c.boxMin = D3DXVECTOR3(-40000, -40000, -40000);
  c.boxMax = D3DXVECTOR3(40000, 40000, 40000);
  return c;
}

// Transforms each point by m, divides by w and checks Direct3D's clip range: x and y from -1 to 1,
// but z from 0 to 1.
void ExpectInsideUnitCube(const D3DXMATRIX& m, const D3DXVECTOR3* points, int count) {
  // Slack for float rounding; a tight fit puts corners exactly on the border.
  constexpr float kEps = 1e-3f;
  for (int k = 0; k < count; ++k) {
    SCOPED_TRACE(k);
    D3DXVECTOR4 p;
    D3DXVec3Transform(&p, &points[k], &m);
    // A failed ASSERT leaves only this helper; the calling test goes on with its next statement.
    ASSERT_NE(p.w, 0.0f);
    EXPECT_LE(std::fabs(p.x / p.w), 1 + kEps);
    EXPECT_LE(std::fabs(p.y / p.w), 1 + kEps);
    EXPECT_GE(p.z / p.w, -kEps);
    EXPECT_LE(p.z / p.w, 1 + kEps);
  }
}

// Fits a matrix for one split and checks it against the eight corners of the same camera's slice,
// first for containment and then for tightness.
TEST_F(ShadowsTest, SplitLightMatrixHoldsTheSplitSlice) {
  PassState.farDistance = 9000;
  struct Case {
    const char* name;
    D3DXVECTOR3 eye, forward, light;
    int split;
  };
  // Split i runs from distances[i] to distances[i + 1], so three splits need four numbers; split 1
  // covers 1500 to 3500.
  const float distances[4] = {10, 1500, 3500, 9000};
  const Case cases[] = {
      {"split 0, sun from above at a slant", {0, 100, 0}, {0, 0, 1}, {0.3f, 0.9f, 0.2f}, 0},
      {"split 1, camera turned", {500, 200, -300}, {1, -0.2f, 0.5f}, {-0.4f, 0.7f, 0.6f}, 1},
      {"split 2, low sun", {0, 0, 0}, {-0.3f, 0.1f, -1}, {1, 0.2f, 0}, 2},
      {"sun straight above (other up vector)", {0, 50, 0}, {0, 0, 1}, {0, 1, 0}, 1},
      {"sun from below the horizon line", {0, 50, 0}, {0.7f, 0, 0.7f}, {0.1f, -0.995f, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SplitCamera cam = Camera(c.eye, c.forward, c.light, distances[c.split], distances[c.split + 1]);
    const D3DXMATRIX m = FitSplitLightMatrix(cam);
    D3DXVECTOR3 slice[8];
    SplitSliceCorners(cam, slice);
    ExpectInsideUnitCube(m, slice, 8);
    // With receivers all round, the fit is tight: the slice touches the
    // sides of the unit square and the far plane.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const D3DXVECTOR3& corner : slice) {
      D3DXVECTOR3 p;
      D3DXVec3TransformCoord(&p, &corner, &m);
      // (&p.x)[a] reads x, y and z by index, and the comma keeps both updates inside the loop
      // body.
      for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], (&p.x)[a]), hi[a] = std::max(hi[a], (&p.x)[a]);
    }
    EXPECT_NEAR(lo[0], -1, 1e-3);
    EXPECT_NEAR(hi[0], 1, 1e-3);
    EXPECT_NEAR(lo[1], -1, 1e-3);
    EXPECT_NEAR(hi[1], 1, 1e-3);
    // Only the far depth is pinned. The near side may start in front of the slice, so lo[2] has no
    // tightness check.
    EXPECT_NEAR(hi[2], 1, 1e-3);
  }
}

// With staticShadow set, the matrix must hold the whole box instead of the 50 to 3000 slice. Part
// of this box lies behind the camera, so a fit to the slice would not be enough of a rule.
TEST_F(ShadowsTest, StaticShadowMatrixHoldsTheWholeBox) {
  PassState.farDistance = 9000;
  SplitCamera cam = Camera({0, 0, 0}, {0, 0, 1}, {0.2f, 0.9f, 0.3f}, 50, 3000);
  cam.staticShadow = 1;
  cam.boxMin = D3DXVECTOR3(-2000, -100, -1500);
  cam.boxMax = D3DXVECTOR3(2500, 600, 1800);
  const D3DXMATRIX m = FitSplitLightMatrix(cam);
  D3DXVECTOR3 corners[8];
  // Each bit of k picks the maximum or minimum for one axis: k = 5 gives max x, min y, max z,
  // which is (2500, -100, 1800).
  for (int k = 0; k < 8; ++k)
    corners[k] = D3DXVECTOR3((k & 1) ? cam.boxMax.x : cam.boxMin.x, (k & 2) ? cam.boxMax.y : cam.boxMin.y,
                             (k & 4) ? cam.boxMax.z : cam.boxMin.z);
  ExpectInsideUnitCube(m, corners, 8);
}

// A sun, a camera at the origin looking along +z, receivers all round.
class SplitSelection : public ShadowsTest {
 protected:
  void SetUp() override {
    ShadowsTest::SetUp();
    PassState.farDistance = 9000;
    // Gives three splits at 10, 1500, 3500 and 9000; the z positions in the tests are chosen
    // against these.
    SetShadowSettingsDefaults();
    SunLightIndex = AddLight(1, 0, 0, 0, 0, 2);
    WorldLight& sun = *Map().lights[size_t(SunLightIndex)];
    sun.Direction[0] = 0.3f, sun.Direction[1] = 0.9f, sun.Direction[2] = 0.3f;
    // Only the view, projection, eye and forward are taken from this camera. Its light and its
    // zero near and far distances go unused, since the sun is a map light and the ranges come from
    // the split settings.
    const SplitCamera cam = Camera({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0, 0);
    DeferredDirLight& d = Deferred_Dir_Light;
    d.View = cam.view;
    d.Projection = cam.projection;
    d.CameraEye = cam.eye;
    d.CameraForward = cam.forward;
    d.FieldOfViewDegrees = 60;
    d.Aspect = 4.0f / 3.0f;
    d.ReceiverMin = D3DXVECTOR3(-40000, -40000, -40000);
    d.ReceiverMax = D3DXVECTOR3(40000, 40000, 40000);
    // Static mode builds split 0 alone, so it must be off for the tests that set up other splits.
    d.StaticShadow = 0;
  }
};

// One instance per rule, all judged by a single set-up of split 1.
TEST_F(SplitSelection, MapModelCastersBySplitBoxAndSizeByDistance) {
  models_[1].ModelKind = 0;
  // Traits are keyed from kFirstModel, while the model column below counts from 0.
  SetShadowTraits(kFirstModel + 1).AlwaysCasts = 1;
  ModelShadowTraits& limited = SetShadowTraits(kFirstModel + 2);
  limited.CullByDistance = 1;
  limited.CullDistance = 2200;
  SetShadowTraits(kFirstModel + 3).CastsNoShadow = 1;
  struct Case {
    const char* name;
    D3DXVECTOR3 centre;
    // The distance is given apart from the centre, so the size rules can be tried at 9001 while
    // the instance stays inside split 1's range.
    float radius, distance;
    int model;
    // The model's cull distance applies with 0 and 3 here, but not with 1.
    uint8_t distanceMode;
    bool split1;
  };
  const D3DXVECTOR3 inSplit1(0, 0, 2500);
  // The first rows sit on the limits: radius 25 still casts at exactly 2000 but not at 2000.5, and
  // at 9001 a radius of 300 fails where 301 passes.
  const Case cases[] = {
      {"radius 25 at 2000", inSplit1, 25, 2000, 0, 0, true},
      {"radius 25 at 2000.5", inSplit1, 25, 2000.5f, 0, 0, false},
      {"radius 25.5 at 2500", inSplit1, 25.5f, 2500, 0, 0, true},
      {"radius 300 at 9001", inSplit1, 300, 9001, 0, 0, false},
      {"radius 301 at 9001", inSplit1, 301, 9001, 0, 0, true},
      {"small but always casts", inSplit1, 5, 8000, 1, 0, true},
      {"past its model's distance", inSplit1, 200, 2300, 2, 0, false},
      {"past it, placement kind 3", inSplit1, 200, 2300, 2, 3, false},
      {"past it, placement kind 1", inSplit1, 200, 2300, 2, 1, true},
      {"casts no shadow", inSplit1, 200, 2500, 3, 0, false},
      {"far to the side", {60000, 0, 2500}, 200, 2500, 0, 0, false},
  };
  // Instances are added in table order, so the row number is also the instance index.
  for (const Case& c : cases) AddInstance(c.centre, c.radius, c.distance, c.model).distanceMode = c.distanceMode;
  MapModelInstance& hidden = AddInstance(inSplit1, 200, 2500);
  hidden.stored.enabled = 0;

  SetupShadowSplit(1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(InstanceCastsInSplit(uint32_t(i), 1), cases[i].split1);
  }
  // The disabled instance follows the 11 rows, so its index is 11.
  EXPECT_FALSE(InstanceCastsInSplit(uint32_t(std::size(cases)), 1));
  // Split 0 (10 to 1500) has its own casters; split 1's flags stay.
  AddInstance(D3DXVECTOR3(0, 0, 700), 100, 700);
  SetupShadowSplit(0);
  EXPECT_TRUE(InstanceCastsInSplit(uint32_t(std::size(cases) + 1), 0));
  // This instance was added after split 1 was set up, and split 1 has not run since.
  EXPECT_FALSE(InstanceCastsInSplit(uint32_t(std::size(cases) + 1), 1));
  EXPECT_TRUE(InstanceCastsInSplit(0, 1));
}

TEST_F(SplitSelection, ObjectCastersBySplitBoxAndSquaredSize) {
  models_[1].ModelKind = 19;
  struct Case {
    const char* name;
    // AddObject takes no distance, so with the camera at the origin z serves as both position and
    // distance. The other two extents are 0, which makes the diagonal twice this one: 7.5 gives
    // 15.
    float z, extent;
    int model;
    bool split1;
  };
  const Case cases[] = {
      {"diagonal 15 at 2001", 2001, 7.5f, 0, false},
      {"diagonal 15 at 2000", 2000, 7.5f, 0, true},
      {"diagonal 16 at 2001", 2001, 8, 0, true},
      {"kind 19", 2500, 100, 1, false},
  };
  for (const Case& c : cases) AddObject(0, 0, c.z, c.extent, 0, 0, c.model);
  const int32_t linked = AddObject(0, 0, 2500, 100, 0, 0);
  // Big and near enough to cast, so only the link can rule this object out.
  ShadowObjectStateOf(linked).LinkIndex = 3;

  SetupShadowSplit(1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(ObjectCastsInSplit(int32_t(i), 1), cases[i].split1);
  }
  EXPECT_FALSE(ObjectCastsInSplit(linked, 1));
}

TEST_F(SplitSelection, SplitsPastTheCountAndWithoutSunDoNothing) {
  MapModelInstance& m = AddInstance(D3DXVECTOR3(0, 0, 2500), 200, 2500);
  (void)m;
  // 7 is a marker: any write or clear by the calls below would show.
  Deferred_Dir_Light.InstanceSplitCasters.assign(kMaxShadowSplits, 7);
  for (int split = 3; split < kMaxShadowSplits; ++split) SetupShadowSplit(split);
  EXPECT_EQ(Deferred_Dir_Light.InstanceSplitCasters, std::vector<uint8_t>(kMaxShadowSplits, 7));
  // With no sun even the valid split 1 must return before touching the flags.
  SunLightIndex = -1;
  SetupShadowSplit(1);
  EXPECT_EQ(Deferred_Dir_Light.InstanceSplitCasters, std::vector<uint8_t>(kMaxShadowSplits, 7));
}

TEST_F(SplitSelection, WorkerCommandsRunTheirSplits) {
  // In reach of every split's light box: on the axis at 700, 2500 and 5000.
  AddInstance(D3DXVECTOR3(0, 0, 700), 300, 700);
  AddInstance(D3DXVECTOR3(0, 0, 2500), 300, 2500);
  AddInstance(D3DXVECTOR3(0, 0, 5000), 300, 5000);
  // Counts stored flags only, so it shows what earlier commands wrote.
  const auto flagged = [](int split) {
    int n = 0;
    for (uint32_t i = 0; i < 3; ++i) n += InstanceCastsInSplit(i, split) ? 1 : 0;
    return n;
  };
  RunWorkerCommand(2);
  EXPECT_GT(flagged(1), 0);
  EXPECT_EQ(flagged(0) + flagged(2), 0);
  // Split 1 may still hold its flags from command 2; splits 0 and 2 are what this command newly
  // proves.
  RunWorkerCommand(3);
  for (int split = 0; split < 3; ++split) EXPECT_GT(flagged(split), 0) << split;
  // Commands 4 to 8 (splits 3 to 7) have nothing to do with three splits.
  const std::vector<uint8_t> before = Deferred_Dir_Light.InstanceSplitCasters;
  for (uint8_t command = 4; command <= 8; ++command) RunWorkerCommand(command);
  EXPECT_EQ(Deferred_Dir_Light.InstanceSplitCasters, before);
}

TEST_F(SplitSelection, StaticShadowBuildsSplitZeroOnlyAndRainSuspendsIt) {
  Map().boundsMin = D3DXVECTOR3(-3000, -200, -3000);
  Map().boundsMax = D3DXVECTOR3(3000, 800, 3000);
  // Switches static mode on, replacing the 0 set by the fixture.
  InitCasterCaches(Map());
  EXPECT_EQ(Deferred_Dir_Light.StaticShadow, 1);
  AddInstance(D3DXVECTOR3(0, 0, 2500), 200, 2500);  // after the caches: no cache record
  SetupShadowSplit(1);
  EXPECT_FALSE(InstanceCastsInSplit(0, 1));  // only split 0 while static
  SetupShadowSplit(0);
  EXPECT_TRUE(InstanceCastsInSplit(0, 0));

  // The setting alone changes nothing; the next SetupShadowSplit call notices it, parks static
  // mode and builds split 1 as usual.
  cv::rain = 1;
  SetupShadowSplit(1);
  EXPECT_EQ(Deferred_Dir_Light.StaticShadow, 0);
  EXPECT_EQ(Deferred_Dir_Light.StaticShadowParked, 1);
  EXPECT_TRUE(InstanceCastsInSplit(0, 1));
  cv::rain = 0;
  // Static mode returns from the parked flag during this call, whichever split was asked for last.
  SetupShadowSplit(2);
  EXPECT_EQ(Deferred_Dir_Light.StaticShadow, 1);
  EXPECT_EQ(Deferred_Dir_Light.StaticShadowParked, 0);
}

// Two instances, one object and two nodes must give two, one and two cache entries.
TEST_F(ShadowsTest, CasterCachesSizedForTheLevel) {
  AddInstance(D3DXVECTOR3(0, 0, 0), 10, 0);
  AddInstance(D3DXVECTOR3(0, 0, 0), 10, 0);
  AddObject(0, 0, 0, 1, 1, 1);
  Map().nodes.resize(2);
  Map().nodes[0].polygonCount = 3;
  Map().nodes[1].polygonCount = 0;
  InitCasterCaches(Map());
  const DeferredDirLight& d = Deferred_Dir_Light;
  EXPECT_EQ(d.StaticShadow, 1);
  EXPECT_EQ(d.StaticShadowParked, 0);
  // Each instance record starts with byte 1 set to 1 and the rest 0, while the object record
  // starts all zero.
  ASSERT_EQ(d.InstanceCache.size(), 2u * kCasterCacheRecordBytes);
  for (size_t i = 0; i < d.InstanceCache.size(); ++i)
    EXPECT_EQ(d.InstanceCache[i], (i % kCasterCacheRecordBytes) == 1 ? 1 : 0) << i;
  EXPECT_EQ(d.ObjectCache, std::vector<uint8_t>(kCasterCacheRecordBytes, 0));
  ASSERT_EQ(d.NodePolygonFlags.size(), 2u);
  EXPECT_EQ(d.NodePolygonFlags[0], std::vector<uint8_t>(3, 1));
  // A node without polygons still has an entry, so node indices keep matching.
  EXPECT_TRUE(d.NodePolygonFlags[1].empty());
  FreeCasterCaches();
  EXPECT_TRUE(Deferred_Dir_Light.InstanceCache.empty());
  EXPECT_TRUE(Deferred_Dir_Light.NodePolygonFlags.empty());
}

}  // namespace
}  // namespace shadowtest

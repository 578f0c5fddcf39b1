// Boxes, planes, the view volume and the spline path.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Volumes.h"

namespace {

constexpr float kPi = 3.1415927f;

::testing::AssertionResult Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = 1e-4f) {
  // The tolerance applies to each axis separately and includes its limit. A NaN coordinate makes a
  // comparison false, so it is reported as a mismatch.
  if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

}  // namespace

// ---------------------------------------------------------------------------
// Aabb and Plane
// ---------------------------------------------------------------------------

TEST(AabbBox, ExtendMovesOnlyTheCornersOnAxesWhereThePointLiesOutside) {
  struct Case {
    const char* name;
    D3DXVECTOR3 p, min, max;
  };
  const Case cases[] = {
      {"inside changes nothing", D3DXVECTOR3(0, 1, 2), D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 2, 3)},
      {"beyond max x only", D3DXVECTOR3(5, 0, 0), D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(5, 2, 3)},
      {"below min y only", D3DXVECTOR3(0, -4, 0), D3DXVECTOR3(-1, -4, -1), D3DXVECTOR3(1, 2, 3)},
      {"outside on two axes", D3DXVECTOR3(-3, 0, 9), D3DXVECTOR3(-3, -1, -1), D3DXVECTOR3(1, 2, 9)},
      {"on the surface", D3DXVECTOR3(1, 2, -1), D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 2, 3)},
  };
  for (const Case& c : cases) {
    // Extend changes the box, so each case starts again from the same corners.
    Aabb box;
    box.Set(D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 2, 3));
    box.Extend(c.p);
    // Exact comparison works here because a moved corner takes the point's coordinate unchanged.
    EXPECT_EQ(box.Min, c.min) << c.name;
    EXPECT_EQ(box.Max, c.max) << c.name;
  }
}

TEST(AabbBox, GrowCentreAndSizes) {
  Aabb box;
  box.Set(D3DXVECTOR3(0, 2, -4), D3DXVECTOR3(2, 6, 4));
  D3DXVECTOR3 v;
  box.GetCenter(v);
  EXPECT_EQ(v, D3DXVECTOR3(1, 4, 0));
  box.GetSize(v);
  EXPECT_EQ(v, D3DXVECTOR3(2, 4, 8));
  box.GetHalfSize(v);
  EXPECT_EQ(v, D3DXVECTOR3(1, 2, 4));
  // Each corner moves outwards by the amount on all three axes, so the size grows by twice as
  // much: x goes from 0..2 to -0.5..2.5.
  box.Grow(0.5f);
  EXPECT_EQ(box.Min, D3DXVECTOR3(-0.5f, 1.5f, -4.5f));
  EXPECT_EQ(box.Max, D3DXVECTOR3(2.5f, 6.5f, 4.5f));
}

TEST(PlaneValue, NormalizeAndDistance) {
  Plane p;
  p.Normal.Set(0, 3, 4);
  p.D = 10;
  // The normal (0, 3, 4) has length 5, and D is divided by the same length, giving 10 / 5 = 2.
  // Scaling the normal alone would move the plane.
  p.Normalize();
  EXPECT_NEAR(p.Normal.y, 0.6f, 1e-6f);
  EXPECT_NEAR(p.Normal.z, 0.8f, 1e-6f);
  EXPECT_NEAR(p.D, 2.0f, 1e-6f);
  // Distance is n . p + D, here 0.6 * 5 + 2 = 5.
  EXPECT_NEAR(p.Distance(D3DXVECTOR3(0, 5, 0)), 5.0f, 1e-5f);
  Plane zero;
  zero.D = 7;
  // A normal without length cannot be scaled to one. The result is an all-zero plane, with D
  // cleared from 7 as well, instead of infinities or NaN.
  zero.Normalize();
  EXPECT_EQ(zero.Normal, Vec3(0, 0, 0));
  EXPECT_EQ(zero.D, 0.0f);
}

TEST(PlaneValue, IntersectPlanesUsesTheExpressionAsWritten) {
  auto make = [](float a, float b, float c, float d) {
    Plane p;
    p.Normal.Set(a, b, c);
    p.D = d;
    return p;
  };
  // Planes x = 1, y = 2, z = 3 (n . p + d = 0). The expression has no minus sign,
  // so it yields the mirrored point.
  D3DXVECTOR3 out;
  IntersectPlanes(&out, make(1, 0, 0, -1), make(0, 1, 0, -2), make(0, 0, 1, -3));
  EXPECT_TRUE(Near(out, D3DXVECTOR3(-1, -2, -3)));
  // Three planes through one line: a finite answer.
  IntersectPlanes(&out, make(1, 0, 0, -1), make(0, 1, 0, -2), make(1, 1, 0, -3));
  // The third normal is the sum of the other two, so the determinant is zero and no single point
  // exists. The test asks for finite coordinates and leaves their values open.
  EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z));
}

// ---------------------------------------------------------------------------
// FrustumVolume
// ---------------------------------------------------------------------------

class FrustumVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 90 degree view, near 1, projection far 100, volume far distance 50.
    D3DXMatrixPerspectiveFovLH(&projection, kPi / 2, 1.0f, 1.0f, 100.0f);
    D3DXMATRIX ident;
    D3DXMatrixIdentity(&ident);
    // The volume's distance of 50 is shorter than the projection's 100, which lets the tests tell
    // which of the two limits is at work.
    volume.Set(projection, ident, 50.0f);
  }
  D3DXMATRIX projection;
  FrustumVolume volume;
};

TEST_F(FrustumVolumeTest, PlanesComeFromTheProjectionColumns) {
  struct Case {
    int plane;
    D3DXVECTOR3 normal;
    float d;
  };
  // One over the square root of two. With a 90 degree view the side planes are x = z and x = -z,
  // so their unit normals have two components of this size.
  const float h = 0.70710677f;
  // The normals point into the volume. The far plane keeps the projection's distance of 100; the
  // 50 given to Set does not appear in the planes.
  const Case cases[] = {
      {FrustumVolume::Near, D3DXVECTOR3(0, 0, 1), -1.0f},  {FrustumVolume::Far, D3DXVECTOR3(0, 0, -1), 100.0f},
      {FrustumVolume::Left, D3DXVECTOR3(h, 0, h), 0.0f},   {FrustumVolume::Right, D3DXVECTOR3(-h, 0, h), 0.0f},
      {FrustumVolume::Top, D3DXVECTOR3(0, -h, h), 0.0f},   {FrustumVolume::Bottom, D3DXVECTOR3(0, h, h), 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Near(volume.Planes[c.plane].Normal, c.normal)) << c.plane;
    // The far plane's D is a quotient of about 1.0101 / 0.0101, and the small divisor is itself a
    // difference of two nearly equal floats. The tolerance is therefore wider than the one for the
    // normals.
    EXPECT_NEAR(volume.Planes[c.plane].D, c.d, 1e-3f) << c.plane;
  }
}

TEST_F(FrustumVolumeTest, ContainsPointInIdentitySpace) {
  struct Case {
    const char* name;
    D3DXVECTOR3 p;
    bool inside;
  };
  // A point exactly on a plane counts as outside, which is also why the eye, lying on all four
  // side planes, is refused. At depth 10 the view reaches 10 units to each side, so y = 11 is out.
  // Depth 60 is still before the projection's far plane, so it is the distance of 50 that excludes
  // it.
  const Case cases[] = {
      {"straight ahead", D3DXVECTOR3(0, 0, 10), true},
      {"the eye itself", D3DXVECTOR3(0, 0, 0), false},
      {"before the near plane", D3DXVECTOR3(0, 0, 0.5f), false},
      {"on the near plane", D3DXVECTOR3(0, 0, 1), false},
      {"behind the eye", D3DXVECTOR3(0, 0, -10), false},
      {"inside the side planes", D3DXVECTOR3(5, -5, 10), true},
      {"on the right plane", D3DXVECTOR3(10, 0, 10), false},
      {"outside to the left", D3DXVECTOR3(-20, 0, 10), false},
      {"above the top", D3DXVECTOR3(0, 11, 10), false},
      {"beyond the far distance", D3DXVECTOR3(0, 0, 60), false},
      {"just within the far distance", D3DXVECTOR3(0, 0, 49.9f), true},
  };
  for (const Case& c : cases) EXPECT_EQ(volume.ContainsPoint(c.p), c.inside) << c.name;
}

TEST_F(FrustumVolumeTest, ContainsPointFollowsTheWorldMatrix) {
  D3DXMATRIX turn, move, world;
  D3DXMatrixRotationY(&turn, kPi / 2);  // looks along +X
  D3DXMatrixTranslation(&move, 100, 0, 0);
  // Vectors are rows here, so the left matrix acts first: the volume turns about its own eye and
  // then moves to x = 100. In the other order the turn would swing the moved eye around the
  // origin.
  world = turn * move;
  volume.Set(projection, world, 50.0f);
  // The point is 10 units from the eye along +X, the new view direction, so it corresponds to (0,
  // 0, 10) in the volume's own space.
  EXPECT_TRUE(volume.ContainsPoint(D3DXVECTOR3(110, 0, 0)));
  EXPECT_FALSE(volume.ContainsPoint(D3DXVECTOR3(100, 0, 0)));   // the eye
  EXPECT_FALSE(volume.ContainsPoint(D3DXVECTOR3(100, 0, 10)));  // to the side
  EXPECT_FALSE(volume.ContainsPoint(D3DXVECTOR3(0, 0, 10)));    // the old place
  EXPECT_FALSE(volume.ContainsPoint(D3DXVECTOR3(160, 0, 0)));   // beyond the far distance

  // The second row is zero, so the matrix flattens y and has no inverse. A point that the identity
  // matrix places inside is then reported as outside.
  D3DXMATRIX singular(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  volume.Set(projection, singular, 50.0f);
  EXPECT_FALSE(volume.ContainsPoint(D3DXVECTOR3(0, 0, 10)));
}

TEST_F(FrustumVolumeTest, DebugCornersLieOnTheOutline) {
  D3DXVECTOR3 corners[8];
  volume.GetDebugCorners(corners);
  // Near corners at distance 1 along the view, one unit off each axis; far corners
  // scaled to the far distance and turned back by the half turn about Y.
  for (int i = 0; i < 4; ++i) {
    // Absolute values leave the order of the corners open in this loop; corners 0 and 2 are pinned
    // with their signs further down.
    EXPECT_NEAR(std::fabs(corners[i].x), 1.0f, 1e-4f) << i;
    EXPECT_NEAR(std::fabs(corners[i].y), 1.0f, 1e-4f) << i;
    EXPECT_NEAR(corners[i].z, 1.0f, 1e-4f) << i;
  }
  for (int i = 4; i < 8; ++i) {
    // The distance of 50 is measured from the eye to the corner, not as depth. Along a diagonal
    // such as (1, 1, 1) the depth would be 50 / sqrt(3), about 28.9.
    EXPECT_NEAR(D3DXVec3Length(&corners[i]), 50.0f, 1e-3f) << i;
    // The sign of z shows that the far corners end up on the same side of the eye as the near
    // ones.
    EXPECT_GT(corners[i].z, 0.0f) << i;
  }
  // Corner 0 is upper left and corner 2 lower right, so the corners run around the rectangle and
  // neighbours in the array share an edge.
  EXPECT_TRUE(Near(corners[0], D3DXVECTOR3(-1, 1, 1)));
  EXPECT_TRUE(Near(corners[2], D3DXVECTOR3(1, -1, 1)));
  volume.DebugDraw(D3DXVECTOR3(1, 0, 0));  // queues lines; must not fail
}

// ---------------------------------------------------------------------------
// SplinePath
// ---------------------------------------------------------------------------

namespace {
// Builds a path from the first `count` points, at most five. Key i carries the values i and 10 *
// i. The time argument is zero throughout, so the keys get the times 0, 1, 2 and so on, and a
// key's index equals its time.
SplinePath LineOfKeys(int count, float tension = 0, float continuity = 0, float bias = 0) {
  SplinePath path;
  const D3DXVECTOR3 points[] = {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(10, 10, 0),
                                D3DXVECTOR3(20, 10, 5), D3DXVECTOR3(30, 0, 5)};
  for (int i = 0; i < count; ++i)
    path.AddKey(points[i].x, points[i].y, points[i].z, nullptr, float(i), float(10 * i), tension, continuity, bias,
                0.0f);
  // Tangents depend on the neighbouring keys, so they are built once all keys are in; until then
  // they are zero.
  path.BuildTangents();
  return path;
}
}  // namespace

TEST(SplinePathCurve, KeysWithTimeZeroAreNumberedInOrder) {
  SplinePath path;
  EXPECT_EQ(path.GetStartTime(), 0.0f);
  EXPECT_EQ(path.GetEndTime(), 0.0f);
  const float quad[4] = {1, 2, 3, 4};
  path.AddKey(0, 0, 0, quad, 0, 0, 0, 0, 0, 0);
  path.AddKey(1, 0, 0, nullptr, 0, 0, 0, 0, 0, 0);
  path.AddKey(2, 0, 0, nullptr, 0, 0, 0, 0, 0, 0);
  path.AddKey(3, 0, 0, nullptr, 0, 0, 0, 0, 0, 7.5f);
  path.AddKey(4, 0, 0, nullptr, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(path.GetKeyCount(), 5);
  // A time of zero asks for the previous key's time plus one, and the first key gets 0. The
  // explicit 7.5 is kept, and numbering goes on from there to 8.5.
  const float times[] = {0, 1, 2, 7.5f, 8.5f};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(path.GetKey(i).Time, times[i]) << i;
  EXPECT_EQ(path.GetKey(0).Quad[3], 4.0f);
  // A key added with a null quad holds zeros.
  EXPECT_EQ(path.GetKey(1).Quad[0], 0.0f);
  EXPECT_EQ(path.GetStartTime(), 0.0f);
  EXPECT_EQ(path.GetEndTime(), 8.5f);
  EXPECT_EQ(path.GetKey(1).OutTangent, D3DXVECTOR3(0, 0, 0));  // zero until built
}

TEST(SplinePathCurve, OneKeyEvaluatesToTheOriginAndLeavesValuesAlone) {
  SplinePath path = LineOfKeys(1);
  for (float t : {-5.0f, 0.0f, 3.0f}) {
    // The nines, like the 77 and the fives below, are marks: the position must be overwritten,
    // while the values and the quad must keep what the caller put in.
    D3DXVECTOR3 out(9, 9, 9);
    float value1 = 77, quad[4] = {5, 5, 5, 5};
    path.Evaluate(out, t, quad, &value1, nullptr);
    EXPECT_EQ(out, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(value1, 77.0f);
    EXPECT_EQ(quad[0], 5.0f);
  }
  SplinePath empty;
  D3DXVECTOR3 out(9, 9, 9);
  // Without keys the position is still written, and null is accepted for all the optional results.
  empty.Evaluate(out, 1.0f, nullptr, nullptr, nullptr);
  EXPECT_EQ(out, D3DXVECTOR3(0, 0, 0));
}

TEST(SplinePathCurve, EvaluateClampsAndPassesThroughKeys) {
  SplinePath path = LineOfKeys(5);
  struct Case {
    const char* name;
    float time;
    int key;
  };
  // Times outside the path are held at its ends, so -3 gives key 0 and 100 gives key 4. At a key's
  // own time the curve passes through its position, and both values are those of the key.
  const Case cases[] = {
      {"before the first key", -3.0f, 0}, {"at the first key", 0.0f, 0}, {"between segments", 1.0f, 1},
      {"between segments", 2.0f, 2},      {"at the last key", 4.0f, 4},  {"after the last key", 100.0f, 4},
  };
  for (const Case& c : cases) {
    D3DXVECTOR3 out;
    float value1 = -1, value2 = -1;
    path.Evaluate(out, c.time, nullptr, &value1, &value2);
    EXPECT_TRUE(Near(out, path.GetKey(c.key).Position)) << c.name;
    EXPECT_NEAR(value1, float(c.key), 1e-5f) << c.name;
    EXPECT_NEAR(value2, float(10 * c.key), 1e-5f) << c.name;
  }
}

TEST(SplinePathCurve, ZeroTensionContinuityBiasIsCatmullRom) {
  SplinePath path = LineOfKeys(5);
  for (int i = 1; i < 4; ++i) {
    // Half the chord between the two neighbours. For key 1 that is ((10, 10, 0) - (0, 0, 0)) / 2 =
    // (5, 5, 0), the same on both sides, so the curve has no corner there.
    D3DXVECTOR3 expected = (path.GetKey(i + 1).Position - path.GetKey(i - 1).Position) / 2.0f;
    EXPECT_TRUE(Near(path.GetKey(i).OutTangent, expected)) << i;
    EXPECT_TRUE(Near(path.GetKey(i).InTangent, expected)) << i;
  }
  // End keys: the chord to their neighbour; their outer tangents stay zero.
  EXPECT_TRUE(Near(path.GetKey(0).OutTangent, D3DXVECTOR3(10, 0, 0)));
  EXPECT_EQ(path.GetKey(0).InTangent, D3DXVECTOR3(0, 0, 0));
  EXPECT_TRUE(Near(path.GetKey(4).InTangent, D3DXVECTOR3(10, -10, 0)));
  EXPECT_EQ(path.GetKey(4).OutTangent, D3DXVECTOR3(0, 0, 0));
  // An inner segment matches the uniform Catmull-Rom curve.
  for (float s : {0.25f, 0.5f, 0.75f}) {
    D3DXVECTOR3 out, expected;
    float quad[4];
    // Keys 1 and 2 are at times 1 and 2, so s is also the position within that segment. Keys 0 and
    // 3 matter through the tangents alone.
    path.Evaluate(out, 1.0f + s, quad, nullptr, nullptr);
    D3DXVec3CatmullRom(&expected, &path.GetKey(0).Position, &path.GetKey(1).Position, &path.GetKey(2).Position,
                       &path.GetKey(3).Position, s);
    EXPECT_TRUE(Near(out, expected)) << s;
    EXPECT_EQ(quad[0], 0.0f);
  }
}

TEST(SplinePathCurve, TensionContinuityAndBiasShapeTheTangents) {
  SplinePath tight = LineOfKeys(3, 1.0f, 0.0f, 0.0f);
  // With tension 0 this tangent would be (5, 5, 0); tension 1 scales it to nothing.
  EXPECT_EQ(tight.GetKey(1).OutTangent, D3DXVECTOR3(0, 0, 0));  // full tension: no tangent
  // P0 (0,0,0), P1 (10,0,0), P2 (10,10,0); bias 1: g = 2 (P1 - P0), m = -g / 2.
  SplinePath biased = LineOfKeys(3, 0.0f, 0.0f, 1.0f);
  // P1 - P0 is (10, 0, 0), so g = (20, 0, 0), m = (-10, 0, 0) and the outgoing tangent g + m is
  // (10, 0, 0). The chord towards P2 has no influence left.
  EXPECT_TRUE(Near(biased.GetKey(1).OutTangent, D3DXVECTOR3(10, 0, 0)));
  // Continuity 1: outgoing = 2m + g, incoming = g (with m = ((P2 - P1) - g) / 2).
  SplinePath corner = LineOfKeys(3, 0.0f, 1.0f, 0.0f);
  // Here g = (10, 0, 0) and m = (-5, 5, 0), so 2m + g = (0, 10, 0). Each side follows its own
  // chord and the path turns sharply at the key.
  EXPECT_TRUE(Near(corner.GetKey(1).OutTangent, D3DXVECTOR3(0, 10, 0)));
  EXPECT_TRUE(Near(corner.GetKey(1).InTangent, D3DXVECTOR3(10, 0, 0)));
}

TEST(SplinePathCurve, ValuesInterpolateLinearlyAndEqualTimesUseTheFirstKey) {
  SplinePath path;
  const float q0[4] = {0, 10, 20, 30}, q1[4] = {4, 14, 24, 34};
  // The two keys get the times 0 and 1, so the time 0.25 below is a quarter of the way: quad[0] is
  // 0 + 0.25 * 4 = 1 and the first value 1 + 0.25 * 2 = 1.5.
  path.AddKey(0, 0, 0, q0, 1, 2, 0, 0, 0, 0);
  path.AddKey(8, 0, 0, q1, 3, 6, 0, 0, 0, 0);
  path.BuildTangents();
  D3DXVECTOR3 out;
  float quad[4], v1, v2;
  path.Evaluate(out, 0.25f, quad, &v1, &v2);
  EXPECT_FLOAT_EQ(quad[0], 1.0f);
  EXPECT_FLOAT_EQ(quad[3], 31.0f);
  EXPECT_FLOAT_EQ(v1, 1.5f);
  EXPECT_FLOAT_EQ(v2, 3.0f);
  // Two tangents equal to the chord: a straight line walked at constant speed.
  EXPECT_TRUE(Near(out, D3DXVECTOR3(2, 0, 0)));

  SplinePath same;
  same.AddKey(1, 1, 1, nullptr, 5, 0, 0, 0, 0, 3.0f);
  same.AddKey(2, 2, 2, nullptr, 9, 0, 0, 0, 0, 3.0f);
  same.BuildTangents();
  float value = 0;
  // Both keys lie at time 3, so the segment has no length to divide by. The first key's position
  // and value are returned.
  same.Evaluate(out, 3.0f, nullptr, &value, nullptr);
  EXPECT_TRUE(Near(out, D3DXVECTOR3(1, 1, 1)));
  EXPECT_EQ(value, 5.0f);
}

// Angle helpers, Vec3, the left-handed matrix builders, cube faces, vector slots
// and the engine's random generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "base/math/MathUtil.h"
#include "base/math/MathUtilRandom.h"
#include "base/math/MathUtilCamera.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kEps = 1e-5f;

::testing::AssertionResult Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = kEps) {
  // A NaN component makes its comparison false, so it counts as a mismatch.
  if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

::testing::AssertionResult Near(const D3DXMATRIX& a, const D3DXMATRIX& b, float eps = kEps) {
  // The negated <= makes a NaN element fail as well. Indices are printed from 1, so "element 43"
  // is the member _43.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= eps))
        return ::testing::AssertionFailure() << "element " << i + 1 << j + 1 << ": " << a.m[i][j] << " vs "
                                             << b.m[i][j];
  return ::testing::AssertionSuccess();
}

// Transforms a point as a row vector and divides by the resulting w, so it suits view matrices and
// projections alike.
D3DXVECTOR3 Apply(const D3DXMATRIX& m, const D3DXVECTOR3& p) {
  D3DXVECTOR3 r;
  D3DXVec3TransformCoord(&r, &p, &m);
  return r;
}

// Restores the camera values the helpers read or write.
struct CameraGuard {
  // The initialisers take the snapshot when the guard is created, so create it before changing the
  // camera. The destructor puts the values back even when an ASSERT leaves the test early.
  float roll = CameraRollAngle;
  D3DXVECTOR3 dir = CameraViewDirection;
  ~CameraGuard() {
    CameraRollAngle = roll;
    CameraViewDirection = dir;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Scalars and angles
// ---------------------------------------------------------------------------

TEST(Angles, WrapAngleTakesOneStepOnly) {
  struct Case {
    float in, out;
  };
  // The result is off by at most one full turn from the input: 10 - 2*pi = 3.7168, which is still
  // above pi and stays so. The range includes -pi but not pi, so pi itself turns into -pi.
  const Case cases[] = {
      {-4.0f, 2.2831853f}, {7.0f, 0.7168147f}, {10.0f, 3.7168147f}, {0.5f, 0.5f},
      {-kPi, -kPi},        {kPi, -kPi},        {-7.0f, -0.7168147f},
  };
  for (const Case& c : cases) EXPECT_NEAR(WrapAngle(c.in), c.out, 1e-5f) << c.in;
}

TEST(Angles, HeadingFromDirectionLiesInMinusTwoPiToZero) {
  struct Case {
    D3DXVECTOR3 v;
    float heading;
  };
  // The values equal -atan2(z, x) moved into [-2*pi, 0). For (0, 0, -1) that is pi/2 - 2*pi =
  // -4.712. A heading of 0 becomes -2*pi, so +x and the zero vector share one result.
  const Case cases[] = {
      {D3DXVECTOR3(0, 0, 0), -6.2831855f},
      {D3DXVECTOR3(1, 0, 0), -6.2831855f},
      {D3DXVECTOR3(5, 3, 0), -6.2831855f},  // y is ignored once normalised
      {D3DXVECTOR3(0, 0, 1), -1.5707964f},
      {D3DXVECTOR3(0, 0, -1), -4.712389f},
      {D3DXVECTOR3(-1, 0, 0), -kPi},
      {D3DXVECTOR3(1, 0, 1), -0.7853982f},
      {D3DXVECTOR3(1, 0, -1), -5.497787f},
      {D3DXVECTOR3(-1, 0, 1), -2.3561945f},
  };
  for (const Case& c : cases) {
    float h = HeadingFromDirection(c.v);
    EXPECT_NEAR(h, c.heading, 1e-5f) << c.v.x << " " << c.v.y << " " << c.v.z;
    EXPECT_LT(h, 0.0f);
    EXPECT_GE(h, -6.2831855f);
  }
}

TEST(Angles, MoveTowardsLandsOnTargetWhenStepReachesIt) {
  struct Case {
    float current, target, step, out;
  };
  // With 5 going to 2, a step of 1 gives 4, while a step of 4 would pass the target at 1 and stops
  // at 2. A step of 0 at the target stays put.
  const Case cases[] = {
      {5, 2, 1, 4}, {5, 2, 4, 2}, {5, 2, 3, 2}, {2, 5, 1, 3}, {2, 5, 10, 5}, {3, 3, 0, 3}, {-1, 1, 0.5f, -0.5f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(MoveTowards(c.current, c.target, c.step), c.out);
}

TEST(Angles, ScalarWrappers) {
  // Rounds down and not towards zero, which would give -1.
  EXPECT_EQ(FloorValue(-1.5f), -2.0f);
  EXPECT_NEAR(MathFunc(1.0f), kPi / 2, 1e-6f);
  EXPECT_FLOAT_EQ(PowFloat(2.0f, 10.0f), 1024.0f);
}

// ---------------------------------------------------------------------------
// Vec3
// ---------------------------------------------------------------------------

TEST(Vec3Value, MembersAndZeroVectorGuards) {
  Vec3 v;
  EXPECT_EQ(v, Vec3(0, 0, 0));
  EXPECT_EQ(v.Set(3, 4, 12), Vec3(3, 4, 12));
  // The square root of 9 + 16 + 144 = 169; the XZ length below leaves out the 16.
  EXPECT_FLOAT_EQ(v.Length(), 13.0f);
  EXPECT_FLOAT_EQ(v.LengthXZ(), std::sqrt(153.0f));
  EXPECT_FLOAT_EQ(v.Dot(Vec3(1, 1, 1)), 19.0f);
  Vec3 out;
  // Cross writes into its first argument and returns that same object, hence the comparison of
  // addresses.
  EXPECT_EQ(&Vec3(1, 0, 0).Cross(out, Vec3(0, 1, 0)), &out);
  EXPECT_EQ(out, Vec3(0, 0, 1));
  EXPECT_TRUE(Near(Vec3(0, 0, 5).Normalize(), Vec3(0, 0, 1)));
  // A zero vector has no direction; it comes back unchanged instead of being divided by zero, and
  // SetLength keeps to the same rule.
  EXPECT_EQ(Vec3(0, 0, 0).Normalize(), Vec3(0, 0, 0));
  EXPECT_TRUE(Near(Vec3(3, 0, 4).SetLength(10), Vec3(6, 0, 8)));
  EXPECT_EQ(Vec3(0, 0, 0).SetLength(10), Vec3(0, 0, 0));
  EXPECT_FLOAT_EQ(Vec3(1, 2, 3).Distance(Vec3(4, 6, 3)), 5.0f);
  // Only x and z count: differences of 3 and 4 give 5, whatever the y values are.
  EXPECT_FLOAT_EQ(Vec3(1, 100, 3).DistanceXZ(Vec3(4, -7, 7)), 5.0f);
  EXPECT_EQ(v.Clear(), Vec3(0, 0, 0));

  struct Case {
    Vec3 other;
    bool nearly;
  };
  // The tolerance applies to each component on its own and includes its limit: a difference of
  // exactly 0.25 passes. These numbers are exact in binary, so rounding cannot tip the result.
  const Case cases[] = {
      {Vec3(1.25f, 2, 3), true}, {Vec3(1, 2.25f, 3), true}, {Vec3(1, 2, 2.75f), true},
      {Vec3(1.5f, 2, 3), false}, {Vec3(1, 2, 3.5f), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Vec3(1, 2, 3).NearlyEqual(c.other, 0.25f), c.nearly);

  // Arithmetic from the vector type carries over.
  Vec3 sum = Vec3(1, 2, 3) + Vec3(1, 1, 1) * 2.0f;
  EXPECT_EQ(sum, Vec3(3, 4, 5));
}

TEST(Vec3Value, ToAnglesGivesPitchAndYaw) {
  struct Case {
    Vec3 v;
    float yaw, pitch;
  };
  // Yaw turns from +x, negative towards +z, and pitch is the angle above the XZ plane. Straight up
  // or down leaves no horizontal direction, and yaw is then 0.
  const Case cases[] = {
      {Vec3(0, 1, 0), 0.0f, kPi / 2},
      {Vec3(0, -1, 0), 0.0f, -kPi / 2},
      {Vec3(1, 0, 0), 0.0f, 0.0f},
      {Vec3(0, 0, 1), -kPi / 2, 0.0f},
      {Vec3(0, 0, -2), kPi / 2, 0.0f},
      {Vec3(1, 1, 0), 0.0f, kPi / 4},
      {Vec3(-1, -1, 0), -kPi, -kPi / 4},
  };
  for (const Case& c : cases) {
    // Filled with 9s so that a component the call fails to write shows up.
    Vec3 out(9, 9, 9);
    c.v.ToAngles(out);
    EXPECT_EQ(out.x, 0.0f);
    // At half a turn, pi and -pi mean the same direction and the sign may fall either way, so only
    // the size is compared there. Away from it the signed value is checked too.
    EXPECT_NEAR(std::fabs(out.y), std::fabs(c.yaw), 1e-5f) << c.v.x << " " << c.v.y << " " << c.v.z;
    if (std::fabs(c.yaw) < kPi - 1e-3f) {
      EXPECT_NEAR(out.y, c.yaw, 1e-5f);
    }
    EXPECT_NEAR(out.z, c.pitch, 1e-5f);
  }
  Vec3 out(9, 9, 9);
  Vec3(0, 0, 0).ToAngles(out);
  EXPECT_EQ(out, ZeroVector);
}

TEST(Vec3Value, TransformCoordDividesByWAndColourPacks) {
  D3DXMATRIX proj;
  PerspectiveFovMatrix(&proj, kPi / 2, 1.0f, 1.0f, 101.0f);
  // A point on the far plane: z becomes 101 * 1.01 - 1.01 = 101 and w is 101, so the division
  // gives depth 1. Without it z would stay at 101.
  Vec3 v(0, 0, 101);
  EXPECT_EQ(&TransformCoord(v, proj), &v);
  EXPECT_NEAR(v.z, 1.0f, kEps);

  struct Case {
    Vec3 colour;
    DWORD packed;
  };
  // Each channel is multiplied by 255 and cut off, with alpha fixed at 0xFF: 0.5 gives 127.5 and
  // so 0x7F, 0.999 gives 254.7 and so 0xFE, and 0.0039 gives 0.99 and so 0.
  const Case cases[] = {
      {Vec3(1, 0.5f, 0), 0xFFFF7F00u},
      {Vec3(0, 0, 0), 0xFF000000u},
      {Vec3(1, 1, 1), 0xFFFFFFFFu},
      {Vec3(0.999f, 0.0039f, 0.5f), 0xFFFE007Fu},  // truncated, not rounded
  };
  for (const Case& c : cases) EXPECT_EQ(Vec3ToColor(c.colour), c.packed);
}

// ---------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------

TEST(MatrixHelpers, PointAndNormalTransforms) {
  D3DXMATRIX m;
  D3DXMatrixTranslation(&m, 1, 2, 3);
  // With this column w would be 1.5, so a version that divided would give (1.33, 2, 2.67) instead
  // of (2, 3, 4).
  m._14 = 0.5f;  // a w column that TransformPoint ignores
  D3DXVECTOR3 p(1, 1, 1), out;
  TransformPoint(&out, &p, &m);
  EXPECT_TRUE(Near(out, D3DXVECTOR3(2, 3, 4)));  // no division by w
  // Directions ignore the translation row, so (1, 1, 1) stays as it is.
  TransformNormal(&out, &p, &m);
  EXPECT_TRUE(Near(out, D3DXVECTOR3(1, 1, 1)));
  D3DXMATRIX r;
  RotationYMatrix(&r, kPi / 2);
  // The signs fix the turning sense for row vectors: a swapped pair here or in the X rotation
  // would turn the other way.
  EXPECT_NEAR(r._13, -1.0f, kEps);
  EXPECT_NEAR(r._31, 1.0f, kEps);
  RotationXMatrix(&r, kPi / 2);
  EXPECT_NEAR(r._23, 1.0f, kEps);
  EXPECT_NEAR(r._32, -1.0f, kEps);
  IdentityMatrix(&r);
  EXPECT_TRUE(D3DXMatrixIsIdentity(&r));
}

TEST(MatrixHelpers, LookAtMatrixAppliesTheCameraRoll) {
  // LookAtMatrix reads the global roll, which this test changes, so the guard has to stand before
  // the first assignment.
  CameraGuard guard;
  D3DXVECTOR3 eye(0, 0, -10), target(0, 0, 0), up(0, 1, 0);
  D3DXMATRIX m, d3dx;
  CameraRollAngle = 0.0f;
  LookAtMatrix(&m, &eye, &target, &up);
  D3DXMatrixLookAtLH(&d3dx, &eye, &target, &up);
  EXPECT_TRUE(Near(m, d3dx));
  // The eye sits 10 behind the origin and looks along +z, so the origin lands 10 ahead, in _43.
  EXPECT_TRUE(Near(m, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1)));

  // With a quarter-turn roll a point to the right of the view ends up above it.
  CameraRollAngle = kPi / 2;
  LookAtMatrix(&m, &eye, &target, &up);
  EXPECT_TRUE(Near(Apply(m, D3DXVECTOR3(1, 0, 0)), D3DXVECTOR3(0, 1, 10)));
  D3DXMATRIX roll;
  D3DXMatrixRotationZ(&roll, kPi / 2);
  // The roll comes after the view matrix, so it turns the picture about the viewing axis; the
  // other order would turn the world about its own z axis.
  EXPECT_TRUE(Near(m, d3dx * roll));
}

TEST(MatrixHelpers, PerspectiveMatricesMatchHandValues) {
  D3DXMATRIX m;
  // The third argument is height over width. With a 90 degree field _22 is cot(45 degrees) = 1 and
  // _11 is 0.75 * 1; the depth terms are 101 / 100 = 1.01 and -1 * 1.01.
  PerspectiveFovMatrix(&m, kPi / 2, 0.75f, 1.0f, 101.0f);
  EXPECT_TRUE(Near(m, D3DXMATRIX(0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0)));
  // The fixed path's FOV matrix equals D3DX's with aspect = 1 / heightOverWidth.
  D3DXMATRIX d3dx;
  D3DXMatrixPerspectiveFovLH(&d3dx, 1.2f, 4.0f / 3.0f, 10.0f, 5000.0f);
  PerspectiveFovMatrix(&m, 1.2f, 0.75f, 10.0f, 5000.0f);
  EXPECT_TRUE(Near(m, d3dx, 1e-4f));

  // The bounds run left, right, top, bottom, then near and far. The scales are 2 * near / width =
  // 2 / 4 and 2 * near / height = 2 / 2, and the depth term is 11 / 10.
  PerspectiveOffCenterFromBounds(&m, -2, 2, 1, -1, 1, 11);
  EXPECT_TRUE(Near(m, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0)));
  // Bounds off the axis fill the third row: (0 + 4) / (4 - 0) = 1 for x and (2 + 0) / (2 - 0) = 1
  // for y.
  PerspectiveOffCenterFromBounds(&m, 0, 4, 2, 0, 1, 11);
  EXPECT_TRUE(Near(m, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1.1f, 1, 0, 0, -1.1f, 0)));
}

TEST(MatrixHelpers, TiledPerspectiveShiftsTheViewPerTile) {
  D3DXMATRIX whole, single;
  const float fov = 1.0f, aspect = 1.5f, zn = 2.0f, zf = 200.0f;
  // One tile is the whole view.
  PerspectiveOffCenterMatrix(&single, fov, aspect, zn, zf, 0, 0, 1, 1);
  // The tiled builder takes width over height but PerspectiveFovMatrix takes height over width,
  // hence the inverse.
  PerspectiveFovMatrix(&whole, fov, 1.0f / aspect, zn, zf);
  EXPECT_TRUE(Near(single, whole, 1e-5f));
  // Tile (1, 1) of 2 x 2: bounds (-2w, 0, 0, -2h).
  D3DXMATRIX tile;
  PerspectiveOffCenterMatrix(&tile, fov, aspect, zn, zf, 1, 1, 2, 2);
  // Half the height and half the width of the view at the near plane.
  float h = zn * std::tan(fov / 2), w = h * aspect;
  // A tile is 2w by 2h, as large as the single view, so the scales stay and only the offsets move:
  // (-2w + 0) / (0 + 2w) = -1 across, and the same down.
  EXPECT_NEAR(tile._11, zn / w, 1e-5f);
  EXPECT_NEAR(tile._22, zn / h, 1e-5f);
  EXPECT_NEAR(tile._31, -1.0f, 1e-5f);
  EXPECT_NEAR(tile._32, -1.0f, 1e-5f);
}

TEST(MatrixHelpers, CubeFacesLookAlongTheirDirectionWithTheirUpVector) {
  CameraGuard guard;
  struct Case {
    D3DXVECTOR3 direction, up;
  };
  // Faces go +x, -x, +y, -y, +z, -z, the Direct3D cube map order. The two y faces need a z axis as
  // up, since y would be parallel to the view.
  const Case faces[6] = {
      {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 1, 0)},  {D3DXVECTOR3(-1, 0, 0), D3DXVECTOR3(0, 1, 0)},
      {D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(0, 0, -1)}, {D3DXVECTOR3(0, -1, 0), D3DXVECTOR3(0, 0, 1)},
      {D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0)},  {D3DXVECTOR3(0, 0, -1), D3DXVECTOR3(0, 1, 0)},
  };
  const D3DXVECTOR3 position(10, 20, 30);
  for (int f = 0; f < 6; ++f) {
    D3DXMATRIX m;
    // A value that no face uses: the version without a position must leave it alone, while the one
    // with a position stores the face's direction there.
    CameraViewDirection = D3DXVECTOR3(7, 7, 7);
    ASSERT_TRUE(CubeFaceViewMatrix(&m, f));
    EXPECT_TRUE(Near(Apply(m, faces[f].direction), D3DXVECTOR3(0, 0, 1))) << f;  // straight ahead
    EXPECT_TRUE(Near(Apply(m, faces[f].up), D3DXVECTOR3(0, 1, 0))) << f;         // straight up
    EXPECT_EQ(CameraViewDirection, D3DXVECTOR3(7, 7, 7)) << f;                   // untouched from the origin

    ASSERT_TRUE(CubeFaceViewMatrixAt(&m, f, &position));
    EXPECT_TRUE(Near(Apply(m, position + faces[f].direction * 5), D3DXVECTOR3(0, 0, 5), 1e-4f)) << f;
    EXPECT_EQ(CameraViewDirection, faces[f].direction) << f;
  }
  // Sixteen different values, so a partial write by a rejected face number would be noticed.
  D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), before = m;
  EXPECT_FALSE(CubeFaceViewMatrix(&m, 6));
  EXPECT_FALSE(CubeFaceViewMatrixAt(&m, -1, &position));
  EXPECT_TRUE(m == before);
}

// ---------------------------------------------------------------------------
// Vector routine slots
// ---------------------------------------------------------------------------

TEST(VectorRoutines, SlotsGiveExactResultsAndNormalizeWithLengthKeepsZero) {
  // The first pass uses the slots as they stand, the second runs after SelectVectorRoutines;
  // callers must get the same results either way.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) SelectVectorRoutines();
    D3DXVECTOR3 v(3, 4, 12), zero(0, 0, 0), n;
    EXPECT_FLOAT_EQ(VecLength(&v), 13.0f);
    EXPECT_EQ(VecLength(&zero), 0.0f);
    EXPECT_EQ(VecNormalize(&n, &v), &n);
    EXPECT_TRUE(Near(n, D3DXVECTOR3(3.0f / 13, 4.0f / 13, 12.0f / 13)));
    EXPECT_EQ(*VecNormalize(&n, &zero), zero);
  }
  D3DXVECTOR3 v(0, 3, 4);
  // Returns the length from before the call and normalises the vector in place.
  EXPECT_FLOAT_EQ(NormalizeWithLength(v), 5.0f);
  EXPECT_NEAR(D3DXVec3Length(&v), 1.0f, 1e-6f);
  // Divided by length + 2^-23: visible on tiny vectors.
  D3DXVECTOR3 tiny(0, 3e-7f, 4e-7f);
  EXPECT_FLOAT_EQ(NormalizeWithLength(tiny), 5e-7f);
  // 5e-7 / 6.19e-7 is about 0.81, so a vector this small does not come out at unit length.
  EXPECT_NEAR(D3DXVec3Length(&tiny), 5e-7f / (5e-7f + 1.1920929e-7f), 1e-5f);
  D3DXVECTOR3 zero(0, 0, 0);
  // The small addend also keeps the zero vector from being 0 / 0.
  EXPECT_EQ(NormalizeWithLength(zero), 0.0f);
  EXPECT_EQ(zero, D3DXVECTOR3(0, 0, 0));
}

// ---------------------------------------------------------------------------
// Random generator
// ---------------------------------------------------------------------------

namespace {
// A seed whose next draw is `value` (state after the step = value << 16).
unsigned int SeedForNextDraw(int value) {
  // For an odd a, a * a is 1 modulo 8, so a is its own inverse in the lowest 3 bits. Each round
  // doubles the correct bits (6, 12, 24, 48), so all 32 are right after four rounds and the fifth
  // changes nothing.
  uint32_t a = 214013u, inv = a;  // Newton iteration for the inverse modulo 2^32
  for (int i = 0; i < 5; ++i) inv *= 2u - a * inv;
  // Undoes one step, state = seed * 214013 + 2531011. The subtraction may wrap, which is right
  // modulo 2^32. Pass a value from 0 to 32767.
  return ((uint32_t(value) << 16) - 2531011u) * inv;
}
}  // namespace

TEST(EngineRandom, ReproducesTheClassicSequence) {
  EngineSrand(1);
  // The numbers rand() gives after srand(1) in the Microsoft C runtime. The first is (214013 +
  // 2531011) >> 16 = 41.
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int e : expected) EXPECT_EQ(EngineRand(), e);
  EngineSrand(12345);
  std::vector<int> first;
  for (int i = 0; i < 100; ++i) first.push_back(EngineRand());
  EngineSrand(12345);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(EngineRand(), first[size_t(i)]);
  for (int i = 0; i < 10000; ++i) {
    int r = EngineRand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, ENGINE_RAND_MAX);
  }
}

TEST(EngineRandom, EachThreadHasItsOwnGenerator) {
  // Seeds this thread only; the new thread below must still begin as if seeded with 1.
  EngineSrand(777);
  int fresh = -1;
  std::thread other([&fresh] { fresh = EngineRand(); });  // never seeded: seed 1
  other.join();
  EXPECT_EQ(fresh, 41);
  EngineSrand(777);
  int a = EngineRand();
  std::thread noise([] {
    for (int i = 0; i < 1000; ++i) EngineRand();
  });
  noise.join();
  int b = EngineRand();
  // Replays the seed: both draws must match although another thread drew a thousand numbers
  // between them.
  EngineSrand(777);
  EXPECT_EQ(EngineRand(), a);
  EXPECT_EQ(EngineRand(), b);
}

// A restart puts every thread back at seed 1, however far each had drawn,
// and a seed set after the restart holds.
TEST(EngineRandom, ARestartPutsEveryThreadBackAtSeedOne) {
  EngineSrand(99);
  for (int i = 0; i < 5; ++i) EngineRand();
  std::vector<int> drawn;
  std::thread worker([&drawn] {
    for (int i = 0; i < 37; ++i) EngineRand();
    // Called on the worker but meant for all threads: the worker's next draws start at 41, and so
    // does the main thread's after the join.
    RestartRandomSequences();
    drawn.push_back(EngineRand());
    drawn.push_back(EngineRand());
  });
  worker.join();
  EXPECT_EQ(drawn, (std::vector<int>{41, 18467}));
  EXPECT_EQ(EngineRand(), 41);  // this thread drew before the restart: it starts again too
  EngineSrand(12345);
  const int seeded = EngineRand();
  EngineSrand(12345);
  EXPECT_EQ(EngineRand(), seeded);
}

TEST(EngineRandom, RandomIntStaysBelowItsArgument) {
  struct Case {
    int draw;
    float x;
    int expected;
  };
  // The draw is scaled by x / 32767 and cut off. 16384 * 2 / 32767 is just over 1 and gives 1,
  // 16383 falls just short and gives 0. The top draw with x = 3 gives 3, which is not below x, so
  // it becomes 2.
  const Case cases[] = {
      {32767, 3.0f, 2},  // the top draw reaches x and is pulled back
      {0, 3.0f, 0},
      {16384, 2.0f, 1},
      {16383, 2.0f, 0},
      {32767, 1.0f, 0},
      {32767, 2.5f, 2},  // trunc(2.5) = 2, which is below 2.5
  };
  for (const Case& c : cases) {
    // Fixes the one draw that RandomInt is about to take.
    EngineSrand(SeedForNextDraw(c.draw));
    EXPECT_EQ(RandomInt(c.x), c.expected) << c.draw << " " << c.x;
  }
  EngineSrand(SeedForNextDraw(12345));
  // Checks the seed helper itself, on which the table above relies.
  EXPECT_EQ(EngineRand(), 12345);
  // Zero is the exception to staying below the argument: the result is 0, not -1.
  EXPECT_EQ(RandomInt(0.0f), 0);
  std::set<int> seen;
  EngineSrand(99);
  for (int i = 0; i < 2000; ++i) {
    int r = RandomInt(5.0f);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 5);
    seen.insert(r);
  }
  // All five values must turn up; the fixed seed makes the outcome the same on every run.
  EXPECT_EQ(seen.size(), 5u);
}

// Direct3D 9 math conventions, checked against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/winapi/d3dx_math.h"

namespace {

// Exercises the D3DX math functions on inputs small enough to work out by hand: rotations, matrix
// products and inverses, view and projection, vectors, quaternions, planes, ray tests, bounds and
// colours. Most checks push a point through a matrix with Apply and compare the result through
// Near, whose message prints both values when they differ; quaternions go through SameRotation,
// because their sign is ambiguous. Where two routes lead to one result, such as a quaternion and a
// matrix built from the same axis and angle, the tests compare the routes with each other. The
// tests share only constants and helpers, so they can run in any order.
constexpr float kHalfPi = 1.5707963f;
// An absolute tolerance, suited to values near 1. Around 640 neighbouring floats are already about
// 6e-5 apart, so there it would demand an exact match; the viewport checks pass 1e-3 instead.
constexpr float kEps = 1e-5f;

D3DXVECTOR3 V(float x, float y, float z) { return D3DXVECTOR3(x, y, z); }

::testing::AssertionResult Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = kEps) {
  // A NaN component makes its comparison false, so it ends in the failure branch and cannot pass
  // as near.
  if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

::testing::AssertionResult Near(const D3DXMATRIX& a, const D3DXMATRIX& b, float eps = kEps) {
  // The test is written as not (difference <= eps) so that a NaN element counts as a mismatch;
  // difference > eps would let it through. The message adds 1 to both indices to match the member
  // names: m[0][2] is reported as element 13, that is _13.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= eps))
        return ::testing::AssertionFailure() << "element " << i + 1 << j + 1 << ": " << a.m[i][j] << " vs "
                                             << b.m[i][j];
  return ::testing::AssertionSuccess();
}

D3DXVECTOR3 Apply(const D3DXMATRIX& m, const D3DXVECTOR3& p) {
  D3DXVECTOR3 r;
  // The point is taken as a row vector with w = 1 and the result is divided by the resulting w.
  // Translations therefore take effect, and projection matrices give coordinates after the
  // perspective division.
  D3DXVec3TransformCoord(&r, &p, &m);
  return r;
}

// q and -q describe the same rotation, so the absolute value of the dot product is compared with
// 1. Both inputs must have unit length. The dot product is the cosine of half the angle between
// the rotations, so the default eps of 1e-4 accepts a difference of up to about 0.028 radians.
bool SameRotation(const D3DXQUATERNION& a, const D3DXQUATERNION& b, float eps = 1e-4f) {
  return std::fabs(std::fabs(D3DXQuaternionDot(&a, &b)) - 1.0f) <= eps;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rotations
// ---------------------------------------------------------------------------

TEST(D3dxRotation, QuarterTurnsMoveAxesAsInTheLeftHandedRowVectorConvention) {
  struct Case {
    const char* name;
    D3DXMATRIX m;
    D3DXVECTOR3 in, out;
  };
  D3DXMATRIX rx, ry, rz, axisY, axisDiag;
  D3DXMatrixRotationX(&rx, kHalfPi);
  D3DXMatrixRotationY(&ry, kHalfPi);
  D3DXMatrixRotationZ(&rz, kHalfPi);
  // Neither axis has unit length, so the axis rotations built from them come out right only if the
  // function normalises its axis first.
  D3DXVECTOR3 longY(0, 2, 0), diag(1, 1, 1);
  D3DXMatrixRotationAxis(&axisY, &longY, kHalfPi);
  // The angle is a third of a full turn. About the (1, 1, 1) diagonal it carries each coordinate
  // axis onto the next one: X to Y, Y to Z, Z to X.
  D3DXMatrixRotationAxis(&axisDiag, &diag, 2.0943951f);
  // The table holds copies of the matrices, so all five have to be built before it.
  const Case cases[] = {
      {"X turns +Y to +Z", rx, V(0, 1, 0), V(0, 0, 1)},
      {"X turns +Z to -Y", rx, V(0, 0, 1), V(0, -1, 0)},
      {"Y turns +X to -Z", ry, V(1, 0, 0), V(0, 0, -1)},
      {"Y turns +Z to +X", ry, V(0, 0, 1), V(1, 0, 0)},
      {"Z turns +X to +Y", rz, V(1, 0, 0), V(0, 1, 0)},
      {"Z turns +Y to -X", rz, V(0, 1, 0), V(-1, 0, 0)},
      {"unnormalised axis Y equals RotationY", axisY, V(1, 0, 0), V(0, 0, -1)},
      {"diagonal axis cycles X to Y", axisDiag, V(1, 0, 0), V(0, 1, 0)},
      {"diagonal axis cycles Y to Z", axisDiag, V(0, 1, 0), V(0, 0, 1)},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(Apply(c.m, c.in), c.out)) << c.name;
  // The element layout itself: RotationY has _13 = -sin and _31 = +sin.
  EXPECT_NEAR(ry._13, -1.0f, kEps);
  EXPECT_NEAR(ry._31, 1.0f, kEps);
  // The positive sine sits at _23 for X and at _12 for Z. A transposed matrix, as used with column
  // vectors, would have -1 in these places.
  EXPECT_NEAR(rx._23, 1.0f, kEps);
  EXPECT_NEAR(rz._12, 1.0f, kEps);
}

TEST(D3dxRotation, YawPitchRollAppliesRollThenPitchThenYaw) {
  struct Case {
    float yaw, pitch, roll;
    D3DXVECTOR3 in, out;
  };
  const Case cases[] = {
      {kHalfPi, 0, 0, V(1, 0, 0), V(0, 0, -1)},         // yaw alone is RotationY
      {0, kHalfPi, 0, V(0, 1, 0), V(0, 0, 1)},          // pitch alone is RotationX
      {0, 0, kHalfPi, V(1, 0, 0), V(0, 1, 0)},          // roll alone is RotationZ
      {kHalfPi, kHalfPi, 0, V(0, 0, 1), V(0, -1, 0)},   // pitch first: +Z -> -Y, yaw keeps it
      {kHalfPi, kHalfPi, 0, V(1, 0, 0), V(0, 0, -1)},   // pitch keeps +X, yaw -> -Z
      {0, kHalfPi, kHalfPi, V(1, 0, 0), V(0, 0, 1)},    // roll first: +X -> +Y, pitch -> +Z
  };
  // A fresh matrix is built for each row. The rows with two right angles are the ones that fix the
  // order, because there swapping the turns sends the point to a different axis.
  for (const Case& c : cases) {
    D3DXMATRIX m;
    D3DXMatrixRotationYawPitchRoll(&m, c.yaw, c.pitch, c.roll);
    EXPECT_TRUE(Near(Apply(m, c.in), c.out)) << c.yaw << " " << c.pitch << " " << c.roll;
  }
  // Arbitrary angles: the product RotationZ(roll) x RotationX(pitch) x RotationY(yaw).
  D3DXMATRIX ypr, z, x, y, expected;
  // Three different angles, one of them negative, make swapped arguments, a swapped factor or a
  // lost sign show up in the result.
  D3DXMatrixRotationYawPitchRoll(&ypr, 0.7f, -0.4f, 1.9f);
  D3DXMatrixRotationZ(&z, 1.9f);
  D3DXMatrixRotationX(&x, -0.4f);
  D3DXMatrixRotationY(&y, 0.7f);
  // With row vectors the leftmost factor acts first, so roll is written first and yaw last.
  expected = z * x * y;
  EXPECT_TRUE(Near(ypr, expected));
  D3DXQUATERNION q;
  D3DXMATRIX fromQ;
  // The quaternion is turned into a matrix before comparing, which removes its sign ambiguity and
  // holds it to the same expected product.
  D3DXQuaternionRotationYawPitchRoll(&q, 0.7f, -0.4f, 1.9f);
  D3DXMatrixRotationQuaternion(&fromQ, &q);
  EXPECT_TRUE(Near(fromQ, expected));
}

// ---------------------------------------------------------------------------
// Products, inverse, transpose
// ---------------------------------------------------------------------------

TEST(D3dxMatrix, ProductAppliesLeftOperandFirst) {
  D3DXMATRIX t, s, ts, st;
  D3DXMatrixTranslation(&t, 1, 0, 0);
  D3DXMatrixScaling(&s, 2, 2, 2);
  // The operand order is the whole point: with t first the origin moves to x = 1 and is then
  // doubled to 2; with s first it stays at 0 and then moves to 1.
  D3DXMatrixMultiply(&ts, &t, &s);
  D3DXMatrixMultiply(&st, &s, &t);
  EXPECT_TRUE(Near(Apply(ts, V(0, 0, 0)), V(2, 0, 0)));  // moved, then scaled
  EXPECT_TRUE(Near(Apply(st, V(0, 0, 0)), V(1, 0, 0)));  // scaled, then moved
  // Scaling gives (2, 2, 2), then the move adds 1 to x only.
  EXPECT_TRUE(Near(Apply(st, V(1, 1, 1)), V(3, 2, 2)));
  // A world matrix is rotation x translation: rotate about the own origin, then place.
  D3DXMATRIX r, world;
  D3DXMatrixRotationY(&r, kHalfPi);
  D3DXMatrixTranslation(&t, 10, 0, 0);
  world = r * t;
  // The quarter turn takes +X to -Z, then the translation adds 10 to x. In the other order the
  // offset itself would be turned about the world origin.
  EXPECT_TRUE(Near(Apply(world, V(1, 0, 0)), V(10, 0, -1)));
  // The output may be one of the inputs.
  D3DXMATRIX a = s;
  // Here t is the translation by 10 set above, not the first one. The product has to read its
  // operands fully before storing, or later elements would be computed from overwritten ones.
  D3DXMatrixMultiply(&a, &a, &t);
  EXPECT_TRUE(Near(a, s * t));
}

TEST(D3dxMatrix, InverseOfKnownMatricesAndDeterminant) {
  D3DXMATRIX d(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1), inv;
  float det = 0;
  // On success the function returns its output pointer; the singular cases further down get null
  // instead.
  ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &d), &inv);
  // For a diagonal matrix the determinant is the product of the diagonal: 2 * 3 * 4 * 1 = 24.
  EXPECT_FLOAT_EQ(det, 24.0f);
  EXPECT_FLOAT_EQ(D3DXMatrixDeterminant(&d), 24.0f);
  EXPECT_TRUE(Near(inv, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1.0f / 3, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1)));

  D3DXMATRIX t, tinv, expected;
  D3DXMatrixTranslation(&t, 3, -4, 5);
  // The determinant pointer is optional and may be null.
  D3DXMatrixInverse(&tinv, nullptr, &t);
  D3DXMatrixTranslation(&expected, -3, 4, -5);
  EXPECT_TRUE(Near(tinv, expected));

  D3DXMATRIX r, s, world, winv, ident, product;
  D3DXMatrixRotationYawPitchRoll(&r, 0.3f, 1.1f, -0.6f);
  // The scale differs per axis, so the transpose of the upper 3x3 block is not its inverse. A
  // shortcut that holds only for pure rotations would fail here.
  D3DXMatrixScaling(&s, 2, 0.5f, 3);
  D3DXMatrixTranslation(&t, 7, 8, -9);
  world = s * r * t;
  ASSERT_NE(D3DXMatrixInverse(&winv, nullptr, &world), nullptr);
  D3DXMatrixIdentity(&ident);
  // Both orders are checked, so winv has to work as a right and as a left inverse.
  EXPECT_TRUE(Near(world * winv, ident, 1e-5f));
  EXPECT_TRUE(Near(winv * world, ident, 1e-5f));
  // The output may be the input.
  product = world;
  D3DXMatrixInverse(&product, nullptr, &product);
  EXPECT_TRUE(Near(product, winv));
  // Rotation and translation have determinant 1, so only the scale counts: 2 * 0.5 * 3 = 3.
  EXPECT_NEAR(D3DXMatrixDeterminant(&world), 3.0f, 1e-5f);
}

TEST(D3dxMatrix, SingularMatrixHasNoInverseAndLeavesOutputUntouched) {
  struct Case {
    const char* name;
    D3DXMATRIX m;
  };
  // Three ways to lose rank: nothing at all, one axis flattened, and two rows that depend on each
  // other although most entries are nonzero.
  const Case cases[] = {
      {"zero matrix", D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)},
      {"zero scale on z", D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1)},
      {"two equal rows", D3DXMATRIX(1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 1)},
  };
  for (const Case& c : cases) {
    // The sevens are a recognisable filler: any partial write to the output before the singularity
    // is noticed shows up in the comparison with before.
    D3DXMATRIX out(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7), before = out;
    float det = 99;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &c.m), nullptr) << c.name;
    // The determinant is written even though no inverse exists. It starts at 99, so an untouched
    // value would fail, and 0 is compared exactly.
    EXPECT_EQ(det, 0.0f) << c.name;
    EXPECT_TRUE(out == before) << c.name;
  }
}

TEST(D3dxMatrix, TransposeIdentityAndElementAccess) {
  D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), t;
  D3DXMatrixTranspose(&t, &m);
  // The sixteen different values make each position identifiable: _12 of the transpose is _21 of
  // the source, which is 5, and _41 is the old _14, which is 4.
  EXPECT_EQ(t._12, 5.0f);
  EXPECT_EQ(t._41, 4.0f);
  // The call operator takes a zero-based row and column, so (3, 0) is the same element as _41.
  EXPECT_EQ(t(3, 0), 4.0f);
  EXPECT_EQ(m(3, 0), 13.0f);
  // In-place transposition has to swap pairs or work on a copy, since a plain element copy would
  // lose one half of the matrix.
  D3DXMatrixTranspose(&m, &m);
  EXPECT_TRUE(m == t);
  D3DXMATRIX i;
  D3DXMatrixIdentity(&i);
  EXPECT_TRUE(D3DXMatrixIsIdentity(&i));
  // The identity test is exact: even a deviation of 1e-7, far below kEps, makes it false.
  i._43 = 1e-7f;
  EXPECT_FALSE(D3DXMatrixIsIdentity(&i));
}

TEST(D3dxMatrix, DecomposeRecoversScaleRotationTranslation) {
  D3DXMATRIX s, r, t;
  D3DXMatrixScaling(&s, 2, 3, 4);
  D3DXMatrixRotationY(&r, 0.5f);
  D3DXMatrixTranslation(&t, 1, 2, 3);
  // Scale, then rotation, then translation is the order the decomposition assumes, so the three
  // parts should come back as they went in.
  D3DXMATRIX m = s * r * t;
  D3DXVECTOR3 scale, translation;
  D3DXQUATERNION rotation, expected;
  ASSERT_EQ(D3DXMatrixDecompose(&scale, &rotation, &translation, &m), D3D_OK);
  D3DXVECTOR3 yAxis(0, 1, 0);
  D3DXQuaternionRotationAxis(&expected, &yAxis, 0.5f);
  EXPECT_TRUE(Near(scale, V(2, 3, 4)));
  EXPECT_TRUE(Near(translation, V(1, 2, 3)));
  // The sign of the extracted quaternion is left open, so it is compared as a rotation and not
  // component by component.
  EXPECT_TRUE(SameRotation(rotation, expected));
  // With y scaled to zero the rotation can no longer be recovered, because that row has no
  // direction left. The call reports an error instead of dividing by zero.
  D3DXMatrixScaling(&s, 1, 0, 1);
  EXPECT_EQ(D3DXMatrixDecompose(&scale, &rotation, &translation, &s), D3DERR_INVALIDCALL);
}

// ---------------------------------------------------------------------------
// View and projection
// ---------------------------------------------------------------------------

TEST(D3dxView, LookAtLHMatchesHandComputedMatrices) {
  D3DXVECTOR3 up(0, 1, 0), origin(0, 0, 0);
  D3DXMATRIX m;
  // From -Z towards the origin: no rotation, the origin 10 units ahead.
  D3DXVECTOR3 eye(0, 0, -10);
  D3DXMatrixLookAtLH(&m, &eye, &origin, &up);
  EXPECT_TRUE(Near(m, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1)));
  // From +X looking down -X: right is +Z, forward is -X.
  eye = V(5, 0, 0);
  D3DXMatrixLookAtLH(&m, &eye, &origin, &up);
  // The view axes stand in the columns: right (0, 0, 1), up (0, 1, 0), forward (-1, 0, 0). The
  // last row holds the negated dot products of these axes with the eye, here 5 for forward.
  EXPECT_TRUE(Near(m, D3DXMATRIX(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 5, 1)));
  // One unit along world +Z is one unit to the right, and the point is still 5 ahead of the eye.
  EXPECT_TRUE(Near(Apply(m, V(0, 0, 1)), V(1, 0, 5)));
  // Right-handed: the target lies along -Z of the view.
  eye = V(0, 0, -10);
  D3DXMatrixLookAtRH(&m, &eye, &origin, &up);
  EXPECT_TRUE(Near(Apply(m, origin), V(0, 0, -10)));
}

TEST(D3dxView, ProjectionMatricesMatchHandComputedValues) {
  D3DXMATRIX m;
  D3DXMatrixPerspectiveFovLH(&m, kHalfPi, 2.0f, 1.0f, 101.0f);
  // Half of the 90 degree field has cotangent 1, which is the y scale; dividing by the aspect
  // ratio 2 gives 0.5 for x. The depth scale is far / (far - near) = 101 / 100 = 1.01, and the
  // offset is -near times that.
  EXPECT_TRUE(Near(m, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0)));
  EXPECT_NEAR(Apply(m, V(0, 0, 1)).z, 0.0f, kEps);    // near plane -> depth 0
  // Worked through: (101 * 1.01 - 1.01) / 101 = 1, the division being by w, which equals the view
  // depth.
  EXPECT_NEAR(Apply(m, V(0, 0, 101)).z, 1.0f, kEps);  // far plane -> depth 1
  EXPECT_TRUE(Near(Apply(m, V(2, 1, 1)), V(1, 1, 0)));  // corner of the view at the near plane

  // Width and height are measured at the near plane, so the scales are 2 * 1 / 4 = 0.5 and 2 * 1 /
  // 2 = 1, and the depth scale is 11 / 10.
  D3DXMatrixPerspectiveLH(&m, 4, 2, 1, 11);
  EXPECT_TRUE(Near(m, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0)));

  // The window runs from -1 to 3 in x and is not centred on the view axis. Its opposite corners at
  // the near plane must still land on (1, 1) and (-1, -1).
  D3DXMatrixPerspectiveOffCenterLH(&m, -1, 3, -1, 1, 1, 10);
  EXPECT_TRUE(Near(Apply(m, V(3, 1, 1)), V(1, 1, 0)));
  EXPECT_TRUE(Near(Apply(m, V(-1, -1, 1)), V(-1, -1, 0)));

  // An orthographic projection leaves w at 1, so depth is linear: z / 10 over the range 0 to 10.
  D3DXMatrixOrthoLH(&m, 4, 2, 0, 10);
  EXPECT_TRUE(Near(m, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1)));

  D3DXMatrixOrthoOffCenterLH(&m, 0, 4, 0, 2, 1, 11);
  // The last row recentres the box: x and y from 0..4 and 0..2 are shifted by -1 after scaling,
  // and z by -near / (far - near) = -0.1.
  EXPECT_TRUE(Near(m, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.1f, 0, -1, -1, -0.1f, 1)));
  EXPECT_TRUE(Near(Apply(m, V(4, 2, 11)), V(1, 1, 1)));
  EXPECT_TRUE(Near(Apply(m, V(0, 0, 1)), V(-1, -1, 0)));

  // Right-handed views look along -Z, so the far plane given as 11 lies at z = -11, while depth
  // still runs from 0 to 1.
  D3DXMatrixOrthoOffCenterRH(&m, 0, 4, 0, 2, 1, 11);
  EXPECT_TRUE(Near(Apply(m, V(4, 2, -11)), V(1, 1, 1)));
  D3DXMatrixPerspectiveFovRH(&m, kHalfPi, 1.0f, 1.0f, 101.0f);
  EXPECT_NEAR(Apply(m, V(0, 0, -101)).z, 1.0f, kEps);
}

TEST(D3dxView, ProjectMapsIntoViewportAndUnprojectReturns) {
  D3DVIEWPORT9 vp = {0, 0, 640, 480, 0.0f, 1.0f};
  D3DXMATRIX ident;
  D3DXMatrixIdentity(&ident);
  struct Case {
    D3DXVECTOR3 in, out;
  };
  // With identity matrices the input is already in clip space. Then x maps to (x + 1) * 320 and y
  // to (1 - y) * 240, so y = 1 is the top row 0 and y = -1 is row 480.
  const Case cases[] = {
      {V(0, 0, 0), V(320, 240, 0)},
      {V(1, 1, 0.5f), V(640, 0, 0.5f)},
      {V(-1, -1, 1), V(0, 480, 1)},
  };
  for (const Case& c : cases) {
    D3DXVECTOR3 p;
    D3DXVec3Project(&p, &c.in, &vp, &ident, &ident, &ident);
    EXPECT_TRUE(Near(p, c.out, 1e-3f));
    D3DXVec3Project(&p, &c.in, &vp, nullptr, nullptr, nullptr);  // null matrices are identity
    EXPECT_TRUE(Near(p, c.out, 1e-3f));
  }
  D3DVIEWPORT9 offset = {100, 50, 200, 100, 0.25f, 0.75f};
  D3DXVECTOR3 p, zero(0, 0, 0);
  D3DXVec3Project(&p, &zero, &offset, nullptr, nullptr, nullptr);
  // The centre is the viewport origin plus half its size, 100 + 100 and 50 + 50. Depth 0 maps to
  // the lower bound 0.25 of the depth range.
  EXPECT_TRUE(Near(p, V(200, 100, 0.25f)));

  // Round trip through a real camera.
  D3DXMATRIX proj, view, world;
  D3DXVECTOR3 eye(3, 4, -20), at(0, 0, 0), up(0, 1, 0);
  D3DXMatrixPerspectiveFovLH(&proj, 1.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixTranslation(&world, 1, 2, 3);
  D3DXVECTOR3 pts[2] = {V(0.5f, -1, 2), V(-3, 2, 10)}, screen[2], back[2];
  // The strides are in bytes, and the last argument is the number of points.
  D3DXVec3ProjectArray(screen, sizeof(D3DXVECTOR3), pts, sizeof(D3DXVECTOR3), &vp, &proj, &view, &world, 2);
  for (int i = 0; i < 2; ++i) {
    D3DXVECTOR3 single;
    D3DXVec3Project(&single, &pts[i], &vp, &proj, &view, &world);
    // At a few hundred pixels kEps is smaller than the gap between neighbouring floats, so x and y
    // of the array and the single call have to be identical.
    EXPECT_TRUE(Near(single, screen[i]));
    ASSERT_NE(D3DXVec3Unproject(&back[i], &screen[i], &vp, &proj, &view, &world), nullptr);
    // The looser tolerance allows for lost digits: with a range of 1 to 1000 these points have
    // depths around 0.96, and going back through the inverse magnifies the rounding.
    EXPECT_TRUE(Near(back[i], pts[i], 1e-3f));
  }
  D3DXMATRIX singular(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // The projection has two zero rows, so the combined matrix cannot be inverted and null comes
  // back.
  EXPECT_EQ(D3DXVec3Unproject(&back[0], &screen[0], &vp, &singular, &view, &world), nullptr);
}

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

TEST(D3dxVector, TransformVariantsAndBasicOperations) {
  D3DXMATRIX t, proj;
  D3DXMatrixTranslation(&t, 10, 20, 30);
  D3DXVECTOR3 v(1, 2, 3), r;
  D3DXVec3TransformNormal(&r, &v, &t);
  EXPECT_TRUE(Near(r, V(1, 2, 3)));  // no translation
  D3DXVec3TransformCoord(&r, &v, &t);
  EXPECT_TRUE(Near(r, V(11, 22, 33)));
  D3DXVECTOR4 r4;
  D3DXMatrixPerspectiveFovLH(&proj, kHalfPi, 1.0f, 1.0f, 101.0f);
  D3DXVECTOR3 far(0, 0, 50);
  D3DXVec3Transform(&r4, &far, &proj);
  // The projection copies view z into w, which is why a point at depth 50 gets w = 50.
  EXPECT_FLOAT_EQ(r4.w, 50.0f);  // w is the view depth
  D3DXVec3TransformCoord(&r, &far, &proj);
  EXPECT_NEAR(r.z, r4.z / 50.0f, kEps);  // coordinate transform divides by w
  D3DXVECTOR4 v4(1, 2, 3, 0);
  D3DXVec4Transform(&r4, &v4, &t);
  EXPECT_EQ(r4, D3DXVECTOR4(1, 2, 3, 0));  // w 0: a direction

  D3DXVECTOR3 a(1, 0, 0), b(0, 1, 0), c;
  D3DXVec3Cross(&c, &a, &b);
  EXPECT_EQ(c, V(0, 0, 1));
  // If x were stored straight into a, a.x would turn 0 before z is computed, and z = a.x * b.y -
  // a.y * b.x would give 0 instead of 1.
  D3DXVec3Cross(&a, &a, &b);  // output aliasing an input
  EXPECT_EQ(a, V(0, 0, 1));
  D3DXVECTOR3 zero(0, 0, 0), n;
  // Normalising a zero vector gives the zero vector, not NaN from a division by zero length.
  EXPECT_EQ(*D3DXVec3Normalize(&n, &zero), zero);
  D3DXVECTOR3 l(3, 0, 4);
  D3DXVec3Normalize(&n, &l);
  EXPECT_TRUE(Near(n, V(0.6f, 0, 0.8f)));
  EXPECT_FLOAT_EQ(D3DXVec3Length(&l), 5.0f);
  D3DXVECTOR3 lerp;
  D3DXVec3Lerp(&lerp, &zero, &l, 0.5f);
  EXPECT_TRUE(Near(lerp, V(1.5f, 0, 2)));
  // Small whole numbers are exact in float, so the operators are compared without a tolerance.
  EXPECT_EQ(V(1, 2, 3) + V(1, 1, 1), V(2, 3, 4));
  EXPECT_EQ(2.0f * V(1, 2, 3), V(2, 4, 6));
  EXPECT_EQ(-V(1, 2, 3), V(-1, -2, -3));

  // Catmull-Rom passes through its inner points; Hermite through its ends.
  D3DXVECTOR3 p0(0, 0, 0), p1(1, 0, 0), p2(2, 1, 0), p3(3, 1, 0), cr;
  D3DXVec3CatmullRom(&cr, &p0, &p1, &p2, &p3, 0.0f);
  EXPECT_TRUE(Near(cr, p1));
  D3DXVec3CatmullRom(&cr, &p0, &p1, &p2, &p3, 1.0f);
  EXPECT_TRUE(Near(cr, p2));
  // p0 is the zero vector and serves as both tangents. With zero tangents the middle of the curve
  // is the plain average of the end points p1 and p2.
  D3DXVec3Hermite(&cr, &p1, &p0, &p2, &p0, 0.5f);
  EXPECT_TRUE(Near(cr, V(1.5f, 0.5f, 0)));
}

// ---------------------------------------------------------------------------
// Quaternions
// ---------------------------------------------------------------------------

TEST(D3dxQuaternion, MatchesMatrixRotationsAndTheirProductOrder) {
  // The last axis has unequal components and no unit length, so both the quaternion and the matrix
  // builder have to normalise it.
  D3DXVECTOR3 axes[] = {V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(1, -2, 0.5f)};
  for (const D3DXVECTOR3& axis : axes) {
    for (float angle : {0.4f, -1.3f, 3.0f}) {
      D3DXQUATERNION q;
      D3DXMATRIX fromQ, fromAxis;
      D3DXQuaternionRotationAxis(&q, &axis, angle);
      D3DXMatrixRotationQuaternion(&fromQ, &q);
      D3DXMatrixRotationAxis(&fromAxis, &axis, angle);
      EXPECT_TRUE(Near(fromQ, fromAxis)) << angle;
      // Back from the matrix (covers every branch of the extraction: angle 3 is near a half turn).
      D3DXQUATERNION back;
      // At angle 3 the w component is cos(1.5), about 0.07, and the trace of the rotation block is
      // close to -1. Extraction then has to start from the largest of x, y and z, because dividing
      // by so small a w would lose precision.
      D3DXQuaternionRotationMatrix(&back, &fromAxis);
      EXPECT_TRUE(SameRotation(back, q)) << axis.x << axis.y << axis.z << " " << angle;
    }
  }
  D3DXQUATERNION q1, q2, q12;
  D3DXVECTOR3 ax1(1, 0, 0), ax2(0, 1, 0);
  D3DXQuaternionRotationAxis(&q1, &ax1, 0.8f);
  D3DXQuaternionRotationAxis(&q2, &ax2, -0.5f);
  // The left operand acts first, the reverse of the usual mathematical quaternion product. Code
  // that chains rotations depends on this order matching the matrix one.
  D3DXQuaternionMultiply(&q12, &q1, &q2);
  D3DXMATRIX m1, m2, m12;
  D3DXMatrixRotationQuaternion(&m1, &q1);
  D3DXMatrixRotationQuaternion(&m2, &q2);
  D3DXMatrixRotationQuaternion(&m12, &q12);
  EXPECT_TRUE(Near(m12, m1 * m2));  // q1 first, as the matrix product
  D3DXQUATERNION op = q1 * q2;
  EXPECT_TRUE(SameRotation(op, q12));
}

TEST(D3dxQuaternion, SlerpEndpointsMidpointAndShortestPath) {
  D3DXQUATERNION a, b, r, expected;
  D3DXVECTOR3 yAxis(0, 1, 0);
  D3DXQuaternionIdentity(&a);
  D3DXQuaternionRotationAxis(&b, &yAxis, kHalfPi);
  D3DXQuaternionSlerp(&r, &a, &b, 0.0f);
  EXPECT_TRUE(SameRotation(r, a));
  D3DXQuaternionSlerp(&r, &a, &b, 1.0f);
  EXPECT_TRUE(SameRotation(r, b));
  D3DXQuaternionSlerp(&r, &a, &b, 0.5f);
  D3DXQuaternionRotationAxis(&expected, &yAxis, kHalfPi / 2);
  EXPECT_TRUE(SameRotation(r, expected));
  EXPECT_NEAR(D3DXQuaternionLength(&r), 1.0f, 1e-5f);

  // -b is the same rotation; the interpolation takes the short way and gives the same midpoint.
  D3DXQUATERNION negB = -b, r2;
  // The dot product of a and -b is about -0.71, so the interpolation must flip one sign; without
  // that it would go the long way round.
  D3DXQuaternionSlerp(&r2, &a, &negB, 0.5f);
  EXPECT_TRUE(SameRotation(r2, expected));
  // The midpoint is a turn of 45 degrees, so w should be cos(22.5 degrees), about 0.92.
  // SameRotation alone would also accept the negated result.
  EXPECT_GT(r2.w, 0.0f);  // stays on a's side of the sphere

  // Nearly equal rotations interpolate linearly without dividing by a tiny sine.
  D3DXQUATERNION c;
  // For this angle the cosine of the half angle differs from 1 by only about 1e-9, which float
  // rounds to exactly 1, so a sine derived from it would be 0.
  D3DXQuaternionRotationAxis(&c, &yAxis, 1e-4f);
  D3DXQuaternionSlerp(&r, &a, &c, 0.5f);
  EXPECT_FALSE(std::isnan(r.x) || std::isnan(r.w));
  EXPECT_NEAR(r.y, 0.5f * c.y, 1e-7f);
}

TEST(D3dxQuaternion, NormalizeInverseAndAxisAngle) {
  D3DXQUATERNION q(0, 3, 0, 4), n, inv, prod;
  D3DXQuaternionNormalize(&n, &q);
  EXPECT_NEAR(n.y, 0.6f, kEps);
  EXPECT_NEAR(n.w, 0.8f, kEps);
  D3DXQuaternionInverse(&inv, &n);
  // A unit quaternion times its inverse gives the identity (0, 0, 0, 1).
  D3DXQuaternionMultiply(&prod, &n, &inv);
  EXPECT_NEAR(prod.w, 1.0f, kEps);
  EXPECT_NEAR(prod.y, 0.0f, kEps);
  D3DXVECTOR3 axis;
  float angle;
  D3DXVECTOR3 x(1, 0, 0);
  D3DXQuaternionRotationAxis(&q, &x, 1.0f);
  D3DXQuaternionToAxisAngle(&q, &axis, &angle);
  EXPECT_NEAR(angle, 1.0f, kEps);
  // Only the sign of the axis is checked, so this test does not fix the length of the returned
  // axis.
  EXPECT_GT(axis.x, 0.0f);
}

// ---------------------------------------------------------------------------
// Planes and reflection
// ---------------------------------------------------------------------------

TEST(D3dxPlane, FromPointsOrientationFollowsWinding) {
  struct Case {
    D3DXVECTOR3 p0, p1, p2;
    D3DXPLANE expected;
  };
  // The normal is the cross product of p1 - p0 and p2 - p0, scaled to unit length, and d is minus
  // its dot product with p0. In the last row (0, 2, 0) x (2, 0, 0) = (0, 0, -4), which becomes (0,
  // 0, -1) with d = 3.
  const Case cases[] = {
      {V(0, 0, 0), V(0, 0, 1), V(1, 0, 0), D3DXPLANE(0, 1, 0, 0)},
      {V(0, 5, 0), V(0, 5, 1), V(1, 5, 0), D3DXPLANE(0, 1, 0, -5)},
      {V(0, 5, 0), V(1, 5, 0), V(0, 5, 1), D3DXPLANE(0, -1, 0, 5)},  // reversed winding
      {V(0, 0, 3), V(0, 2, 3), V(2, 0, 3), D3DXPLANE(0, 0, -1, 3)},
  };
  for (const Case& c : cases) {
    D3DXPLANE p;
    D3DXPlaneFromPoints(&p, &c.p0, &c.p1, &c.p2);
    EXPECT_NEAR(p.a, c.expected.a, kEps);
    EXPECT_NEAR(p.b, c.expected.b, kEps);
    EXPECT_NEAR(p.c, c.expected.c, kEps);
    EXPECT_NEAR(p.d, c.expected.d, kEps);
  }
  D3DXPLANE p;
  D3DXVECTOR3 point(1, 2, 3), normal(0, 0, 2);
  D3DXPlaneFromPointNormal(&p, &point, &normal);
  // Unlike the version from three points, this one keeps the length of the normal: d = -(2 * 3) =
  // -6. The dot products below are therefore scaled by 2 as well.
  EXPECT_EQ(p, D3DXPLANE(0, 0, 2, -6));
  D3DXVECTOR3 q(4, 4, 5);
  // The coordinate form adds d, 2 * 5 - 6 = 4, while the normal form leaves it out, 2 * 5 = 10.
  EXPECT_FLOAT_EQ(D3DXPlaneDotCoord(&p, &q), 4.0f);
  EXPECT_FLOAT_EQ(D3DXPlaneDotNormal(&p, &q), 10.0f);
}

TEST(D3dxPlane, NormalizeIntersectLineAndTransform) {
  D3DXPLANE p(0, 3, 4, 10), n;
  D3DXPlaneNormalize(&n, &p);
  EXPECT_NEAR(n.b, 0.6f, kEps);
  EXPECT_NEAR(n.c, 0.8f, kEps);
  // d is divided by the length of the normal too, 10 / 5 = 2, so the plane itself stays where it
  // was.
  EXPECT_NEAR(n.d, 2.0f, kEps);
  D3DXPLANE zero(0, 0, 0, 5);
  // A plane without a normal becomes all zeros, and its d of 5 is dropped as well.
  EXPECT_EQ(*D3DXPlaneNormalize(&n, &zero), D3DXPLANE(0, 0, 0, 0));

  D3DXPLANE ground(0, 1, 0, 0);
  D3DXVECTOR3 out, a(1, 2, 3), b(1, -2, 3), c(0, 1, 0), d(0, 3, 0), e(5, 1, 0);
  ASSERT_NE(D3DXPlaneIntersectLine(&out, &ground, &a, &b), nullptr);
  EXPECT_TRUE(Near(out, V(1, 0, 3)));
  // Both points lie above the plane, at y = 1 and y = 3, yet the line through them meets it at y =
  // 0.
  ASSERT_NE(D3DXPlaneIntersectLine(&out, &ground, &c, &d), nullptr);  // the line, not the segment
  EXPECT_TRUE(Near(out, V(0, 0, 0)));
  EXPECT_EQ(D3DXPlaneIntersectLine(&out, &ground, &c, &e), nullptr);  // parallel

  // Moving the plane y = 0 up by 5 takes the inverse transpose of the point transform.
  D3DXMATRIX t, it;
  D3DXMatrixTranslation(&t, 0, 5, 0);
  D3DXMatrixInverse(&it, nullptr, &t);
  D3DXMatrixTranspose(&it, &it);
  // The second row of the inverse transpose is (0, 1, 0, -5), which is exactly the transformed
  // plane y - 5 = 0.
  D3DXPlaneTransform(&n, &ground, &it);
  EXPECT_NEAR(n.b, 1.0f, kEps);
  EXPECT_NEAR(n.d, -5.0f, kEps);
}

TEST(D3dxPlane, ReflectMirrorsPointsThroughThePlane) {
  struct Case {
    D3DXPLANE plane;
    D3DXVECTOR3 in, out;
  };
  // Reflection takes p to p - 2 * distance * normal. For y = 2 the point at height 5 is 3 above
  // the plane and lands 3 below it, at -1.
  const Case cases[] = {
      {D3DXPLANE(0, 1, 0, -2), V(1, 5, 3), V(1, -1, 3)},
      {D3DXPLANE(0, 2, 0, -4), V(1, 5, 3), V(1, -1, 3)},  // normalised first
      {D3DXPLANE(1, 0, 0, 0), V(3, 1, 1), V(-3, 1, 1)},
      {D3DXPLANE(1, 1, 0, 0), V(1, 0, 0), V(0, -1, 0)},
  };
  for (const Case& c : cases) {
    D3DXMATRIX m;
    D3DXMatrixReflect(&m, &c.plane);
    EXPECT_TRUE(Near(Apply(m, c.in), c.out));
  }
}

TEST(D3dxPlane, ShadowFlattensOntoThePlane) {
  D3DXPLANE ground(0, 1, 0, 0);
  D3DXVECTOR4 sunDown(0, 1, 0, 0);  // directional light shining along -Y
  D3DXMATRIX m;
  D3DXMatrixShadow(&m, &sunDown, &ground);
  // With w = 0 the vector points towards the light, so the point drops straight down and keeps its
  // x and z.
  EXPECT_TRUE(Near(Apply(m, V(3, 7, -2)), V(3, 0, -2)));
  D3DXVECTOR4 lamp(0, 10, 0, 1);  // point light above the origin
  D3DXMatrixShadow(&m, &lamp, &ground);
  // The line from (0, 10) through (1, 5) reaches the ground at x = 2. The matrix gets there
  // through a w other than 1, so the division in Apply is needed.
  EXPECT_TRUE(Near(Apply(m, V(1, 5, 0)), V(2, 0, 0)));
}

// ---------------------------------------------------------------------------
// Intersections and bounds
// ---------------------------------------------------------------------------

TEST(D3dxIntersect, RayTriangleHitsWithBarycentricsAndDistance) {
  const D3DXVECTOR3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
  struct Case {
    const char* name;
    D3DXVECTOR3 pos, dir;
    bool hit;
    float u, v, dist;
  };
  // u is the weight of p1 and v that of p2. Distance counts in multiples of the direction vector:
  // with a direction of length 2 a triangle 2 units away is at 1. Hits on a vertex count, and so
  // do hits from behind.
  const Case cases[] = {
      {"front hit", V(0.25f, 0.5f, -2), V(0, 0, 1), true, 0.25f, 0.5f, 2.0f},
      {"distance in direction lengths", V(0.25f, 0.5f, -2), V(0, 0, 2), true, 0.25f, 0.5f, 1.0f},
      {"back face also hits", V(0.25f, 0.5f, 2), V(0, 0, -1), true, 0.25f, 0.5f, 2.0f},
      {"vertex p1", V(1, 0, -1), V(0, 0, 1), true, 1.0f, 0.0f, 1.0f},
      {"outside the edge u + v > 1", V(0.75f, 0.75f, -1), V(0, 0, 1), false, 0, 0, 0},
      {"negative u", V(-0.1f, 0.5f, -1), V(0, 0, 1), false, 0, 0, 0},
      {"triangle behind the ray", V(0.25f, 0.5f, 2), V(0, 0, 1), false, 0, 0, 0},
      {"parallel ray", V(0.25f, 0.5f, -1), V(1, 0, 0), false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    float u = -1, v = -1, dist = -1;
    BOOL hit = D3DXIntersectTri(&p0, &p1, &p2, &c.pos, &c.dir, &u, &v, &dist);
    EXPECT_EQ(hit != FALSE, c.hit) << c.name;
    // The outputs are compared only when a hit was both expected and reported; for a miss the test
    // makes no claim about them.
    if (c.hit && hit) {
      EXPECT_NEAR(u, c.u, kEps) << c.name;
      EXPECT_NEAR(v, c.v, kEps) << c.name;
      EXPECT_NEAR(dist, c.dist, kEps) << c.name;
      // The barycentrics rebuild the hit point.
      D3DXVECTOR3 fromBary = p0 + (p1 - p0) * u + (p2 - p0) * v;
      EXPECT_TRUE(Near(fromBary, c.pos + c.dir * dist)) << c.name;
    }
  }
  const D3DXVECTOR3 pos(0.25f, 0.5f, -2), dir(0, 0, 1);
  // All three output pointers are optional for callers that need only a yes or no.
  EXPECT_TRUE(D3DXIntersectTri(&p0, &p1, &p2, &pos, &dir, nullptr, nullptr, nullptr));
}

TEST(D3dxIntersect, BoxAndSphereProbes) {
  D3DXVECTOR3 lo(-1, -1, -1), hi(1, 1, 1), centre(0, 0, 0);
  struct Case {
    const char* name;
    D3DXVECTOR3 pos, dir;
    bool hits;
  };
  // These rays give the same answer for the box and for the unit sphere inside it, so one table
  // serves both probes. Bounds behind the starting point do not count as hit.
  const Case cases[] = {
      {"towards", V(-5, 0, 0), V(1, 0, 0), true},
      {"away", V(-5, 0, 0), V(-1, 0, 0), false},
      {"from inside", V(0, 0, 0), V(0, 1, 0), true},
      {"passing beside", V(-5, 2, 0), V(1, 0, 0), false},
      {"diagonal", V(-5, -5, -5), V(1, 1, 1), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(D3DXBoxBoundProbe(&lo, &hi, &c.pos, &c.dir) != FALSE, c.hits) << c.name;
    EXPECT_EQ(D3DXSphereBoundProbe(&centre, 1.0f, &c.pos, &c.dir) != FALSE, c.hits) << c.name;
  }
  // The box corner region lies outside the sphere.
  D3DXVECTOR3 pos(-5, 0.9f, 0.9f), dir(1, 0, 0);
  EXPECT_TRUE(D3DXBoxBoundProbe(&lo, &hi, &pos, &dir));
  EXPECT_FALSE(D3DXSphereBoundProbe(&centre, 1.0f, &pos, &dir));
}

TEST(D3dxBounds, BoxAndSphereOverStridedVertices) {
  struct Vertex {
    D3DXVECTOR3 p;
    float u, v;
  };
  // The 9s lie outside the bounds of the positions, so a wrong stride that reads u or v as a
  // coordinate shows up in the results.
  const Vertex verts[] = {{V(1, 2, 3), 9, 9}, {V(-1, 0, 5), 9, 9}, {V(3, -2, 4), 9, 9}, {V(1, 0, 0), 9, 9}};
  D3DXVECTOR3 lo, hi, centre;
  float radius;
  ASSERT_EQ(D3DXComputeBoundingBox(&verts[0].p, 4, sizeof(Vertex), &lo, &hi), D3D_OK);
  EXPECT_EQ(lo, V(-1, -2, 0));
  EXPECT_EQ(hi, V(3, 2, 5));
  ASSERT_EQ(D3DXComputeBoundingSphere(&verts[0].p, 4, sizeof(Vertex), &centre, &radius), D3D_OK);
  // The centre is the average of the points, not the middle of the box, which would be (1, 0,
  // 2.5).
  EXPECT_TRUE(Near(centre, V(1, 0, 3)));
  EXPECT_NEAR(radius, 3.0f, kEps);  // (1, 0, 0) and (3, -2, 4) are 3 away
  EXPECT_EQ(D3DXComputeBoundingBox(nullptr, 4, sizeof(Vertex), &lo, &hi), D3DERR_INVALIDCALL);
}

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

TEST(D3dxColor, PackedConversionRoundsAndClamps) {
  // The packed form is alpha, red, green, blue from the highest byte down, and each byte is
  // divided by 255.
  D3DXCOLOR c(0x80FF4000u);
  EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 0.0f);
  EXPECT_EQ(DWORD(c), 0x80FF4000u);
  // 1.5 clamps to FF and -0.5 to 00. 0.5 * 255 = 127.5 rounds up to 128, which is 80; truncation
  // would give 7F.
  EXPECT_EQ(DWORD(D3DXCOLOR(1.5f, -0.5f, 0.5f, 1.0f)), 0xFFFF0080u);
  D3DXCOLOR a(0, 0, 0, 0), b(1, 1, 1, 1), r;
  D3DXColorLerp(&r, &a, &b, 0.25f);
  EXPECT_FLOAT_EQ(r.g, 0.25f);
  D3DXColorModulate(&r, &c, &b);
  EXPECT_EQ(r, c);
}

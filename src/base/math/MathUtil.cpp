// Shared math helpers.
#include "base/math/MathUtil.h"

#include <cmath>

#include "base/math/MathUtilCamera.h"

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

float PlainLength(const D3DXVECTOR3* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }
}  // namespace

const Vec3 ZeroVector(0.0f, 0.0f, 0.0f);

// ---------------------------------------------------------------------------
// Vec3
// ---------------------------------------------------------------------------

Vec3& Vec3::Cross(Vec3& out, const D3DXVECTOR3& other) const {
  // The three products go into locals first, so out may be this vector or other.
  float cx = y * other.z - z * other.y;
  float cy = z * other.x - x * other.z;
  float cz = x * other.y - y * other.x;
  return out.Set(cx, cy, cz);
}

float Vec3::Length() const { return std::sqrt(x * x + y * y + z * z); }

float Vec3::LengthXZ() const { return std::sqrt(x * x + z * z); }

Vec3& Vec3::Normalize() {
  float len = Length();
  if (len != 0.0f) {
    x /= len;
    y /= len;
    z /= len;
  }
  return *this;
}

// A negative l also reverses the direction, because the factor l / len is then negative.
Vec3& Vec3::SetLength(float l) {
  float len = Length();
  if (len != 0.0f) {
    float k = l / len;
    x *= k;
    y *= k;
    z *= k;
  }
  return *this;
}

float Vec3::Distance(const D3DXVECTOR3& other) const {
  float dx = x - other.x, dy = y - other.y, dz = z - other.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float Vec3::DistanceXZ(const D3DXVECTOR3& other) const {
  float dx = x - other.x, dz = z - other.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The limit is inclusive, and a NaN component makes the result false.
bool Vec3::NearlyEqual(const D3DXVECTOR3& other, float eps) const {
  return std::fabs(x - other.x) <= eps && std::fabs(y - other.y) <= eps && std::fabs(z - other.z) <= eps;
}

// Example: (0, 1, 1) has length 1.414 and XZ length 1, so pitch is acos(0.707) = pi/4 and yaw is
// -atan2(1, 0) = -pi/2.
void Vec3::ToAngles(Vec3& out) const {
  float len = Length();
  if (len == 0.0f) {
    out = ZeroVector;
    return;
  }
  // LengthXZ never exceeds the full length in float arithmetic, so the ratio stays in [0, 1].
  float pitch = std::acos(LengthXZ() / len);
  // acos of a ratio in [0, 1] gives 0 to pi/2, so the sign of y has to supply up or down.
  if (y < 0.0f) pitch = -pitch;
  float yaw = -std::atan2(z, x);
  out.Set(0.0f, yaw, pitch);
}

Vec3& TransformCoord(Vec3& v, const D3DXMATRIX& m) {
  // Source and target are the same vector; this works because the transform finishes its result in
  // a temporary before it writes.
  D3DXVec3TransformCoord(&v, &v, &m);
  return v;
}

// Example: (1, 0.5, 0) gives 255, 127 and 0, so 0xFFFF7F00. Components must stay in 0..1: a g of 2
// gives 510, whose bit 8 lands in the red byte.
DWORD Vec3ToColor(const D3DXVECTOR3& v) {
  // Truncating conversions; the shifts work on the unsigned bit pattern.
  DWORD r = DWORD(int(v.x * 255.0f));
  DWORD g = DWORD(int(v.y * 255.0f));
  DWORD b = DWORD(int(v.z * 255.0f));
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// ---------------------------------------------------------------------------
// Scalars and angles
// ---------------------------------------------------------------------------

float FloorValue(float x) { return std::floor(x); }

// Input outside [-1, 1] gives NaN, so a ratio that rounding may push past 1 needs clamping before
// the call.
float MathFunc(float x) { return std::asin(x); }

float PowFloat(float a, float b) { return std::pow(a, b); }

// A single step brings input from [-3pi, 3pi) into [-pi, pi). Larger angles stay outside: 10
// becomes 3.717, still above pi.
float WrapAngle(float a) {
  if (a < -kPi) a += kTwoPi;
  if (a >= kPi) a -= kTwoPi;
  return a;
}

// Normalising includes y, so a zero vector or one pointing almost straight up or down has no
// usable x and z; its angle 0 ends as -2pi.
float HeadingFromDirection(const D3DXVECTOR3& v) {
  D3DXVECTOR3 n;
  D3DXVec3Normalize(&n, &v);
  float angle;
  // With x this small the direction counts as lying on the Z axis and the quotient z / x is not
  // formed.
  if (std::fabs(n.x) <= 0.00001f) {
    if (std::fabs(n.z) <= 0.00001f)
      angle = 0.0f;
    else if (n.z < 0.0f)
      angle = 4.712389f;
    else
      angle = 1.5707964f;
  } else {
    // atan covers just the half with x > 0; the next line turns the result by pi for the other
    // half. For -X the angle is -pi, negated to pi, and the last wrap gives -pi.
    angle = std::atan(n.z / n.x);
    if (n.x < 0.0f) angle -= kPi;
  }
  float r = -angle;
  if (r < -kTwoPi) r += kTwoPi;
  if (r >= 0.0f) r -= kTwoPi;  // -0 too
  return r;
}

// Example: from 0 towards 10 by 3 gives 3; from 9 the step exceeds the remaining 1, so the result
// is exactly 10 with no overshoot.
float MoveTowards(float current, float target, float step) {
  float direction = current > target ? -1.0f : 1.0f;
  if (step > std::fabs(current - target)) return target;
  return current + direction * step;
}

// ---------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------

D3DXMATRIX* IdentityMatrix(D3DXMATRIX* m) { return D3DXMatrixIdentity(m); }

D3DXVECTOR3* TransformPoint(D3DXVECTOR3* out, const D3DXVECTOR3* p, const D3DXMATRIX* m) {
  // The result is complete before *out is written, so out may be p.
  D3DXVECTOR3 r(p->x * m->_11 + p->y * m->_21 + p->z * m->_31 + m->_41,
                p->x * m->_12 + p->y * m->_22 + p->z * m->_32 + m->_42,
                p->x * m->_13 + p->y * m->_23 + p->z * m->_33 + m->_43);
  *out = r;
  return out;
}

D3DXVECTOR3* TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  return D3DXVec3TransformNormal(out, v, m);
}

D3DXMATRIX* RotationXMatrix(D3DXMATRIX* m, float a) { return D3DXMatrixRotationX(m, a); }

D3DXMATRIX* RotationYMatrix(D3DXMATRIX* m, float a) { return D3DXMatrixRotationY(m, a); }

// The axes form the columns and the fourth row moves eye to the origin. up must not be parallel to
// the view direction: their cross product would be zero and so would the x and y axes.
D3DXMATRIX* LookAtMatrix(D3DXMATRIX* m, const D3DXVECTOR3* eye, const D3DXVECTOR3* target, const D3DXVECTOR3* up) {
  D3DXVECTOR3 zaxis = *target - *eye, xaxis, yaxis;
  D3DXVec3Normalize(&zaxis, &zaxis);
  D3DXVec3Cross(&xaxis, up, &zaxis);
  D3DXVec3Normalize(&xaxis, &xaxis);
  D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
  D3DXVec3Normalize(&yaxis, &yaxis);
  *m = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0.0f, xaxis.y, yaxis.y, zaxis.y, 0.0f, xaxis.z, yaxis.z, zaxis.z, 0.0f,
                  -D3DXVec3Dot(eye, &xaxis), -D3DXVec3Dot(eye, &yaxis), -D3DXVec3Dot(eye, &zaxis), 1.0f);
  // Multiplied on the right, the roll acts after the view transform and so turns the picture about
  // the viewing axis.
  D3DXMATRIX roll;
  D3DXMatrixRotationZ(&roll, CameraRollAngle);
  return D3DXMatrixMultiply(m, m, &roll);
}

// Takes height over width, the reverse of the aspect that D3DXMatrixPerspectiveFovLH divides by:
// for 800 x 600 pass 0.75. Depth zNear maps to 0 and zFar to 1.
D3DXMATRIX* PerspectiveFovMatrix(D3DXMATRIX* m, float fov, float heightOverWidth, float zNear, float zFar) {
  float c = 1.0f / std::tan(fov * 0.5f);
  float q = zFar / (zFar - zNear);
  *m = D3DXMATRIX(c * heightOverWidth, 0, 0, 0, 0, c, 0, 0, 0, 0, q, 1, 0, 0, -zNear * zFar / (zFar - zNear), 0);
  return m;
}

D3DXMATRIX* PerspectiveOffCenterFromBounds(D3DXMATRIX* m, float left, float right, float top, float bottom,
                                           float zNear, float zFar) {
  *m = D3DXMATRIX(2.0f * zNear / (right - left), 0, 0, 0,
                  0, 2.0f * zNear / (top - bottom), 0, 0,
                  (left + right) / (right - left), (top + bottom) / (top - bottom), zFar / (zFar - zNear), 1,
                  0, 0, -zNear * zFar / (zFar - zNear), 0);
  return m;
}

D3DXMATRIX* PerspectiveOffCenterMatrix(D3DXMATRIX* m, float fov, float aspect, float zNear, float zFar, int tileX,
                                       int tileY, int tilesX, int tilesY) {
  // Example: tileX 1 of 4 gives sx = -0.5w, and the third row's x term becomes 2sx / 2w = -0.5,
  // which moves the picture left by a quarter of the viewport. The scale does not change with the
  // tile.
  float h = zNear / (1.0f / std::tan(fov * 0.5f));  // half height at the near plane
  float w = h * aspect;                               // half width
  float sx = -(2.0f * w / float(tilesX)) * float(tileX);
  float sy = -(2.0f * h / float(tilesY)) * float(tileY);
  return PerspectiveOffCenterFromBounds(m, -w + sx, w + sx, h + sy, -h + sy, zNear, zFar);
}

bool CubeFaceDirection(int face, D3DXVECTOR3* direction, D3DXVECTOR3* up) {
  // Each row holds the direction, then the up vector. The two Y faces use a Z axis as up, since +Y
  // would be parallel to their direction.
  static const float kFaces[6][6] = {
      {1, 0, 0, 0, 1, 0},  {-1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 0, -1},
      {0, -1, 0, 0, 0, 1}, {0, 0, 1, 0, 1, 0},  {0, 0, -1, 0, 1, 0},
  };
  if (face < 0 || face > 5) return false;
  const float* f = kFaces[face];
  if (direction) *direction = D3DXVECTOR3(f[0], f[1], f[2]);
  if (up) *up = D3DXVECTOR3(f[3], f[4], f[5]);
  return true;
}

bool CubeFaceViewMatrix(D3DXMATRIX* m, int face) {
  D3DXVECTOR3 direction, up, eye(0.0f, 0.0f, 0.0f);
  if (!CubeFaceDirection(face, &direction, &up)) return false;
  D3DXMatrixLookAtLH(m, &eye, &direction, &up);
  return true;
}

bool CubeFaceViewMatrixAt(D3DXMATRIX* m, int face, const D3DXVECTOR3* position) {
  D3DXVECTOR3 direction, up;
  if (!CubeFaceDirection(face, &direction, &up)) return false;
  D3DXVECTOR3 at = *position + direction;
  D3DXMatrixLookAtLH(m, position, &at, &up);
  // A side effect on shared camera state that CubeFaceViewMatrix does not have.
  CameraViewDirection = direction;
  return true;
}

// ---------------------------------------------------------------------------
// Vector routine slots
// ---------------------------------------------------------------------------

VecLengthRoutine VecLength = PlainLength;
// Both slots start with working routines, so calls made before SelectVectorRoutines are valid too.
VecNormalizeRoutine VecNormalize = D3DXVec3Normalize;

void SelectVectorRoutines() {
  // The square root instruction gives the exact single-precision length, so the
  // plain routines are already the fast ones; the processor-specific estimate
  // variants are not kept.
  VecLength = PlainLength;
  VecNormalize = D3DXVec3Normalize;
}

// The small addend replaces a zero test. It matters just for tiny vectors: one of length
// 1.1920929e-7 comes out about half a unit long.
float NormalizeWithLength(D3DXVECTOR3& v) {
  float l = PlainLength(&v);
  float k = 1.0f / (l + 1.1920929e-7f);
  v.x *= k;
  v.y *= k;
  v.z *= k;
  return l;
}

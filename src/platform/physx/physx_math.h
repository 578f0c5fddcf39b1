// Math types of the physics layer: vectors, 3x3 and 3x4 matrices,
// quaternions, bounds and the simple geometric primitives the queries take.
// Lengths are metres, angles radians unless a call says degrees.
//
// NxMat33 keeps its elements row by row (m[row][column]); the column-major
// accessors give element (r, c) at index 3c + r, as the engine's matrix
// conversions expect.
#pragma once

#include <cmath>
#include <cstdint>

// Does small float arithmetic on plain value types that hold no shared state. The types build on
// each other: a transform pairs a matrix with a vector, matrices convert to and from quaternions,
// and bounds and primitives store vectors. Vectors are treated as columns, so in a product a * b
// of matrices, transforms or quaternions, b acts first and a second. Default construction gives
// zero vectors, identity rotations and empty bounds. Products do not renormalise, so rounding
// builds up in long chains and the caller must correct it.
typedef float NxF32;
typedef double NxF64;
typedef float NxReal;
typedef uint32_t NxU32;
typedef int32_t NxI32;
typedef uint16_t NxU16;
typedef int16_t NxI16;
typedef uint8_t NxU8;
typedef int8_t NxI8;

constexpr NxF32 NxPiF32 = 3.141592653589793f;
constexpr NxF32 NxHalfPiF32 = 1.5707963267948966f;
// The largest finite float; NxBounds3 uses it with both signs to mark an empty box.
constexpr NxF32 NX_MAX_F32 = 3.402823466e+38f;

inline bool NxIsFinite(NxF32 v) { return std::isfinite(v); }

// Indexing and get() step from x to y and z through a pointer, so the three floats must stay
// adjacent and in this order.
struct NxVec3 {
  NxF32 x = 0, y = 0, z = 0;

  NxVec3() = default;
  NxVec3(NxF32 a, NxF32 b, NxF32 c) : x(a), y(b), z(c) {}
  // Explicit, so that a lone number is not silently turned into a vector with three equal
  // components.
  explicit NxVec3(NxF32 v) : x(v), y(v), z(v) {}
  explicit NxVec3(const NxF32* v) : x(v[0]), y(v[1]), z(v[2]) {}

  // The index must be 0, 1 or 2; it is not checked.
  NxF32& operator[](int i) { return (&x)[i]; }
  NxF32 operator[](int i) const { return (&x)[i]; }
  const NxF32* get() const { return &x; }
  void get(NxF32* v) const { v[0] = x; v[1] = y; v[2] = z; }
  void set(NxF32 a, NxF32 b, NxF32 c) { x = a; y = b; z = c; }
  void set(NxF32 v) { x = y = z = v; }
  void set(const NxF32* v) { x = v[0]; y = v[1]; z = v[2]; }
  void zero() { x = y = z = 0; }
  // Compares exactly: a length of 1e-20 is not zero, while negative zero is.
  bool isZero() const { return x == 0 && y == 0 && z == 0; }
  bool isFinite() const { return NxIsFinite(x) && NxIsFinite(y) && NxIsFinite(z); }

  NxVec3 operator-() const { return {-x, -y, -z}; }
  NxVec3 operator+(const NxVec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
  NxVec3 operator-(const NxVec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
  NxVec3 operator*(NxF32 s) const { return {x * s, y * s, z * s}; }
  // Divides without testing s, so a zero divisor gives infinities or NaN.
  NxVec3 operator/(NxF32 s) const { return {x / s, y / s, z / s}; }
  NxVec3& operator+=(const NxVec3& v) { x += v.x; y += v.y; z += v.z; return *this; }
  NxVec3& operator-=(const NxVec3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  NxVec3& operator*=(NxF32 s) { x *= s; y *= s; z *= s; return *this; }
  NxVec3& operator/=(NxF32 s) { x /= s; y /= s; z /= s; return *this; }
  bool operator==(const NxVec3& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const NxVec3& v) const { return !(*this == v); }
  // Cross product.
  NxVec3 operator^(const NxVec3& v) const { return cross(v); }
  // Dot product.
  NxF32 operator|(const NxVec3& v) const { return dot(v); }

  NxF32 dot(const NxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
  // Right-handed: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1). Swapping the operands flips the sign.
  NxVec3 cross(const NxVec3& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
  // The product is finished in a temporary before it is assigned, so a or b may be this vector.
  void cross(const NxVec3& a, const NxVec3& b) { *this = a.cross(b); }
  // The squares are summed in float, so components beyond about 1.8e19 overflow to infinity before
  // the root is taken.
  NxF32 magnitude() const { return std::sqrt(dot(*this)); }
  NxF32 magnitudeSquared() const { return dot(*this); }
  NxF32 distance(const NxVec3& v) const { return (*this - v).magnitude(); }
  NxF32 distanceSquared(const NxVec3& v) const { return (*this - v).magnitudeSquared(); }
  // Scales to unit length and returns the former length (0 leaves it).
  NxF32 normalize() {
    NxF32 m = magnitude();
    // A NaN length fails this test too and leaves the components as they were.
    if (m > 0) *this /= m;
    return m;
  }
  // Keeps the direction: (3, 0, 4) set to 10 has length 5, is scaled by 2 and becomes (6, 0, 8). A
  // zero vector has no direction and stays zero; a negative length reverses the vector.
  void setMagnitude(NxF32 len) {
    NxF32 m = magnitude();
    if (m > 0) *this *= len / m;
  }
  void multiply(NxF32 s, const NxVec3& v) { *this = v * s; }
  void add(const NxVec3& a, const NxVec3& b) { *this = a + b; }
  void subtract(const NxVec3& a, const NxVec3& b) { *this = a - b; }
  void arrayMultiply(const NxVec3& a, const NxVec3& b) { set(a.x * b.x, a.y * b.y, a.z * b.z); }
  // Works per axis, so the result can mix both inputs: (1, 5, 0) with (3, 2, 4) gives (3, 5, 4).
  // NxBounds3 grows its corners with this and min().
  void max(const NxVec3& v) { x = x > v.x ? x : v.x; y = y > v.y ? y : v.y; z = z > v.z ? z : v.z; }
  void min(const NxVec3& v) { x = x < v.x ? x : v.x; y = y < v.y ? y : v.y; z = z < v.z ? z : v.z; }
};

inline NxVec3 operator*(NxF32 s, const NxVec3& v) { return v * s; }

// The vector part is the axis times the sine of half the angle and w is the cosine of half the
// angle. A quaternion and its negation describe the same rotation.
struct NxQuat {
  NxF32 x = 0, y = 0, z = 0, w = 1;

  NxQuat() = default;
  NxQuat(NxF32 qx, NxF32 qy, NxF32 qz, NxF32 qw) : x(qx), y(qy), z(qz), w(qw) {}
  // Rotation of angleDegrees about axis (normalised here).
  NxQuat(NxF32 angleDegrees, const NxVec3& axis) { fromAngleAxis(angleDegrees, axis); }

  void id() { x = y = z = 0; w = 1; }
  void setXYZW(NxF32 qx, NxF32 qy, NxF32 qz, NxF32 qw) { x = qx; y = qy; z = qz; w = qw; }
  void fromAngleAxis(NxF32 angleDegrees, const NxVec3& axis) { fromAngleAxisFast(angleDegrees * NxPiF32 / 180.0f, axis); }
  // The axis is taken by value so that normalising it leaves the caller's vector alone. It must
  // not be zero, or the result is not a unit quaternion. A quarter turn about z gives (0, 0,
  // 0.7071, 0.7071).
  void fromAngleAxisFast(NxF32 angleRadians, NxVec3 axis) {
    axis.normalize();
    NxF32 s = std::sin(angleRadians * 0.5f);
    x = axis.x * s; y = axis.y * s; z = axis.z * s; w = std::cos(angleRadians * 0.5f);
  }
  NxF32 magnitude() const { return std::sqrt(x * x + y * y + z * z + w * w); }
  NxF32 normalize() {
    NxF32 m = magnitude();
    if (m > 0) { x /= m; y /= m; z /= m; w /= m; }
    return m;
  }
  void conjugate() { x = -x; y = -y; z = -z; }
  // The conjugate equals the inverse only at unit length, so normalise first if the quaternion may
  // have drifted.
  void invert() { conjugate(); }
  bool isFinite() const { return NxIsFinite(x) && NxIsFinite(y) && NxIsFinite(z) && NxIsFinite(w); }
  // Rotating by a * b is the same as rotating by b and then by a.
  NxQuat operator*(const NxQuat& q) const {
    return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
            w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
  }
  void multiply(const NxQuat& a, const NxQuat& b) { *this = a * b; }
  // Rotates v by this (unit) quaternion.
  NxVec3 rot(const NxVec3& v) const {
    // Expands q v q* into two cross products, which avoids building a matrix. For a quarter turn
    // about z and v = (1, 0, 0), t is (0, 1.414, 0), t * w is (0, 1, 0) and q cross t is (-1, 0,
    // 0), so the sum is (0, 1, 0).
    NxVec3 q(x, y, z);
    NxVec3 t = q.cross(v) * 2.0f;
    return v + t * w + q.cross(t);
  }
  void rotate(NxVec3& v) const { v = rot(v); }
  void inverseRotate(NxVec3& v) const { v = NxQuat(-x, -y, -z, w).rot(v); }
  // Angle in degrees and unit axis.
  void getAngleAxis(NxF32& angleDegrees, NxVec3& axis) const {
    NxF32 s = std::sqrt(x * x + y * y + z * z);
    // Near the identity the axis is undefined and dividing by s would blow up, so x stands in as a
    // valid unit axis.
    if (s < 1e-12f) { angleDegrees = 0; axis.set(1, 0, 0); return; }
    axis.set(x / s, y / s, z / s);
    // s is not negative, so the angle lies in 0 to 360 degrees; a negative w gives more than 180.
    // The arc tangent stays accurate for small angles, where an arc cosine of w would not, and it
    // does not depend on the quaternion's length.
    angleDegrees = 2.0f * std::atan2(s, w) * 180.0f / NxPiF32;
  }
};

// Nothing forces the matrix to be a rotation: scaling and mirroring are allowed. Methods that use
// the transpose as an inverse, and toQuat, need a pure rotation.
class NxMat33 {
 public:
  NxF32 m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  NxMat33() = default;
  explicit NxMat33(const NxQuat& q) { fromQuat(q); }
  // The arguments are rows; the images of the x, y and z axes are the columns.
  NxMat33(const NxVec3& row0, const NxVec3& row1, const NxVec3& row2) {
    setRow(0, row0); setRow(1, row1); setRow(2, row2);
  }

  void id() { *this = NxMat33(); }
  void zero() { for (auto& r : m) r[0] = r[1] = r[2] = 0; }
  // Compares exactly, so a rotation multiplied by its inverse may fail this through rounding.
  bool isIdentity() const {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        if (m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
  }
  bool isFinite() const {
    for (auto& r : m)
      for (NxF32 v : r)
        if (!NxIsFinite(v)) return false;
    return true;
  }
  NxF32 operator()(int r, int c) const { return m[r][c]; }
  NxF32& operator()(int r, int c) { return m[r][c]; }

  NxVec3 getRow(int r) const { return {m[r][0], m[r][1], m[r][2]}; }
  NxVec3 getColumn(int c) const { return {m[0][c], m[1][c], m[2][c]}; }
  void getRow(int r, NxVec3& v) const { v = getRow(r); }
  void getColumn(int c, NxVec3& v) const { v = getColumn(c); }
  void setRow(int r, const NxVec3& v) { m[r][0] = v.x; m[r][1] = v.y; m[r][2] = v.z; }
  void setColumn(int c, const NxVec3& v) { m[0][c] = v.x; m[1][c] = v.y; m[2][c] = v.z; }

  // Element (r, c) at index 3c + r.
  void getColumnMajor(NxF32* d) const { for (int c = 0; c < 3; ++c) for (int r = 0; r < 3; ++r) d[3 * c + r] = m[r][c]; }
  // For example d[5] is column 1, row 2, and lands in m[2][1].
  void setColumnMajor(const NxF32* d) { for (int c = 0; c < 3; ++c) for (int r = 0; r < 3; ++r) m[r][c] = d[3 * c + r]; }
  // Element (r, c) at index 3r + c.
  void getRowMajor(NxF32* d) const { for (int r = 0; r < 3; ++r) for (int c = 0; c < 3; ++c) d[3 * r + c] = m[r][c]; }
  void setRowMajor(const NxF32* d) { for (int r = 0; r < 3; ++r) for (int c = 0; c < 3; ++c) m[r][c] = d[3 * r + c]; }
  // 4x4 forms (the last row and column are dropped on set).
  void getColumnMajorStride4(NxF32* d) const { for (int c = 0; c < 3; ++c) for (int r = 0; r < 3; ++r) d[4 * c + r] = m[r][c]; }
  // Reads indices 0 to 10 and skips 3 and 7, which belong to the fourth row.
  void setColumnMajorStride4(const NxF32* d) { for (int c = 0; c < 3; ++c) for (int r = 0; r < 3; ++r) m[r][c] = d[4 * c + r]; }
  // Writes nine of the sixteen floats; getRowMajor44 fills in the rest, so d is incomplete after
  // this call alone.
  void getRowMajorStride4(NxF32* d) const { for (int r = 0; r < 3; ++r) for (int c = 0; c < 3; ++c) d[4 * r + c] = m[r][c]; }
  void setRowMajorStride4(const NxF32* d) { for (int r = 0; r < 3; ++r) for (int c = 0; c < 3; ++c) m[r][c] = d[4 * r + c]; }

  // Needs a unit quaternion, otherwise the result is not a rotation. A quarter turn about z (z = w
  // = 0.7071) gives m[0][1] = -1 and m[1][0] = 1, which sends x to y.
  void fromQuat(const NxQuat& q) {
    NxF32 x = q.x, y = q.y, z = q.z, w = q.w;
    m[0][0] = 1 - 2 * (y * y + z * z); m[0][1] = 2 * (x * y - w * z); m[0][2] = 2 * (x * z + w * y);
    m[1][0] = 2 * (x * y + w * z); m[1][1] = 1 - 2 * (x * x + z * z); m[1][2] = 2 * (y * z - w * x);
    m[2][0] = 2 * (x * z - w * y); m[2][1] = 2 * (y * z + w * x); m[2][2] = 1 - 2 * (x * x + y * y);
  }
  // Each branch first finds a component that is surely not small, then divides by four times it.
  // One fixed formula would divide by nearly zero for some rotations, such as half turns, where w
  // is 0.
  void toQuat(NxQuat& q) const {
    NxF32 tr = m[0][0] + m[1][1] + m[2][2];
    if (tr > 0) {
      // For a rotation the trace is 4w² - 1, so s is 4w. The identity has trace 3, giving s = 4
      // and w = 1.
      NxF32 s = std::sqrt(tr + 1.0f) * 2;
      q.setXYZW((m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, 0.25f * s);
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
      // Here s is 4x. A half turn about x has the diagonal (1, -1, -1), so s = 4 and x = 1.
      NxF32 s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2;
      q.setXYZW(0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s);
    } else if (m[1][1] > m[2][2]) {
      NxF32 s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2;
      q.setXYZW((m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s);
    } else {
      // Here s is 4z; ties between the diagonal elements also end up here or in the y branch.
      NxF32 s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2;
      q.setXYZW((m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[1][0] - m[0][1]) / s);
    }
  }
  // Rotations about one axis by an angle in radians.
  void rotX(NxF32 a) { id(); NxF32 c = std::cos(a), s = std::sin(a); m[1][1] = c; m[1][2] = -s; m[2][1] = s; m[2][2] = c; }
  // The signs are opposite to those of rotX and rotZ in layout because the cyclic order of axes
  // runs from z to x: a quarter turn sends z to x.
  void rotY(NxF32 a) { id(); NxF32 c = std::cos(a), s = std::sin(a); m[0][0] = c; m[0][2] = s; m[2][0] = -s; m[2][2] = c; }
  void rotZ(NxF32 a) { id(); NxF32 c = std::cos(a), s = std::sin(a); m[0][0] = c; m[0][1] = -s; m[1][0] = s; m[1][1] = c; }
  void diagonal(const NxVec3& v) { zero(); m[0][0] = v.x; m[1][1] = v.y; m[2][2] = v.z; }

  // The result is built in r, so either operand may be the matrix that is later assigned to.
  NxMat33 operator*(const NxMat33& b) const {
    NxMat33 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
    return r;
  }
  NxVec3 operator*(const NxVec3& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
  NxMat33 operator+(const NxMat33& b) const { NxMat33 r; for (int i = 0; i < 3; ++i) for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][j] + b.m[i][j]; return r; }
  NxMat33 operator-(const NxMat33& b) const { NxMat33 r; for (int i = 0; i < 3; ++i) for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][j] - b.m[i][j]; return r; }
  NxMat33 operator*(NxF32 s) const { NxMat33 r; for (int i = 0; i < 3; ++i) for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][j] * s; return r; }
  // Multiplies on the right, so b becomes the transform applied first.
  NxMat33& operator*=(const NxMat33& b) { *this = *this * b; return *this; }
  void multiply(const NxMat33& a, const NxMat33& b) { *this = a * b; }
  void multiply(const NxVec3& src, NxVec3& dst) const { dst = *this * src; }
  // For a rotation this undoes operator* without forming the inverse. The three sums are computed
  // before dst is written, so src and dst may be the same vector.
  void multiplyByTranspose(const NxVec3& src, NxVec3& dst) const {
    dst.set(m[0][0] * src.x + m[1][0] * src.y + m[2][0] * src.z, m[0][1] * src.x + m[1][1] * src.y + m[2][1] * src.z,
            m[0][2] * src.x + m[1][2] * src.y + m[2][2] * src.z);
  }
  // Goes through a copy because writing in place would overwrite elements that are still to be
  // read; for the same reason getTransposed needs a t other than this matrix.
  void setTransposed() { NxMat33 t; getTransposed(t); *this = t; }
  void getTransposed(NxMat33& t) const { for (int i = 0; i < 3; ++i) for (int j = 0; j < 3; ++j) t.m[i][j] = m[j][i]; }
  // Expands along the first row. It is 1 for a rotation, negative for a mirroring matrix and 0 for
  // one that flattens space.
  NxF32 determinant() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  }
  // False (and dest unchanged) for a singular matrix.
  bool getInverse(NxMat33& dest) const {
    // The inverse is the adjugate divided by the determinant: diagonal (2, 4, 5) has determinant
    // 40, and the first element becomes 20 / 40 = 0.5. dest must be a different matrix, since it
    // is written while m is still being read.
    NxF32 d = determinant();
    // Refuses an exact zero only; a nearly singular matrix still gets an inverse, with very large
    // elements.
    if (d == 0) return false;
    NxF32 i = 1.0f / d;
    dest.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * i;
    dest.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * i;
    dest.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * i;
    dest.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * i;
    dest.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * i;
    dest.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * i;
    dest.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * i;
    dest.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * i;
    dest.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * i;
    return true;
  }
};

// Rotation M and translation t: x' = M x + t.
class NxMat34 {
 public:
  NxMat33 M;
  NxVec3 t;

  NxMat34() = default;
  // With false the matrix is zeroed as well, so the transform maps every finite point to the
  // origin until it is filled in.
  explicit NxMat34(bool initIdentity) { if (!initIdentity) { M.zero(); } }
  NxMat34(const NxMat33& rot, const NxVec3& trans) : M(rot), t(trans) {}

  void id() { M.id(); t.zero(); }
  void zero() { M.zero(); t.zero(); }
  bool isIdentity() const { return M.isIdentity() && t.isZero(); }
  bool isFinite() const { return M.isFinite() && t.isFinite(); }

  NxVec3 operator*(const NxVec3& p) const { return M * p + t; }
  // From a(b(p)) = Ma (Mb p + tb) + ta. If a is a quarter turn about z plus (1, 0, 0) and b moves
  // by (2, 0, 0), the translation is (0, 2, 0) + (1, 0, 0) = (1, 2, 0).
  NxMat34 operator*(const NxMat34& b) const { return NxMat34(M * b.M, M * b.t + t); }
  void multiply(const NxVec3& src, NxVec3& dst) const { dst = *this * src; }
  void multiply(const NxMat34& a, const NxMat34& b) { *this = a * b; }
  // Inverse of a rotation-and-translation transform.
  bool getInverseRT(NxMat34& dest) const {
    // The transpose is the inverse only while M is a pure rotation; with scale use getInverse.
    // dest must be another object. The result is true whatever M holds.
    M.getTransposed(dest.M);
    // Solving x' = M x + t for x gives a translation of minus the inverse rotation applied to t,
    // so dest.M has to be ready first.
    dest.t = -(dest.M * t);
    return true;
  }
  bool getInverse(NxMat34& dest) const {
    // Returning here leaves the translation of dest untouched too.
    if (!M.getInverse(dest.M)) return false;
    dest.t = -(dest.M * t);
    return true;
  }
  // Takes the translation off before turning back, the reverse of the order in operator*. M must
  // be a pure rotation.
  void multiplyByInverseRT(const NxVec3& src, NxVec3& dst) const { M.multiplyByTranspose(src - t, dst); }

  // 4x4 forms: column major puts the translation at 12..14, row major at 3, 7, 11.
  void getColumnMajor44(NxF32* d) const {
    M.getColumnMajorStride4(d);
    d[3] = d[7] = d[11] = 0; d[12] = t.x; d[13] = t.y; d[14] = t.z; d[15] = 1;
  }
  // Elements 3, 7, 11 and 15 are ignored, so a projective matrix loses that part.
  void setColumnMajor44(const NxF32* d) { M.setColumnMajorStride4(d); t.set(d[12], d[13], d[14]); }
  void getRowMajor44(NxF32* d) const {
    M.getRowMajorStride4(d);
    d[3] = t.x; d[7] = t.y; d[11] = t.z; d[12] = d[13] = d[14] = 0; d[15] = 1;
  }
  void setRowMajor44(const NxF32* d) { M.setRowMajorStride4(d); t.set(d[3], d[7], d[11]); }
};

// An empty box has min above max on each axis, so the first include() sets both corners: adding
// (1, 2, 3) gives min = max = (1, 2, 3). That box has no volume but does not count as empty.
struct NxBounds3 {
  NxVec3 min{NX_MAX_F32, NX_MAX_F32, NX_MAX_F32};
  NxVec3 max{-NX_MAX_F32, -NX_MAX_F32, -NX_MAX_F32};

  void setEmpty() { *this = NxBounds3(); }
  bool isEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
  // The corners are not sorted; a lo above hi on any axis makes the box empty.
  void set(const NxVec3& lo, const NxVec3& hi) { min = lo; max = hi; }
  void include(const NxVec3& v) { min.min(v); max.max(v); }
  // Combining with an empty box changes nothing, since its corners lose each comparison.
  void combine(const NxBounds3& b) { min.min(b.min); max.max(b.max); }
  void setCenterExtents(const NxVec3& c, const NxVec3& e) { min = c - e; max = c + e; }
  void getCenter(NxVec3& c) const { c = (min + max) * 0.5f; }
  // Gives half sizes, the counterpart of setCenterExtents. Test isEmpty() first: the limits of an
  // empty box overflow in this subtraction.
  void getExtents(NxVec3& e) const { e = (max - min) * 0.5f; }
  void getDimensions(NxVec3& d) const { d = max - min; }
  // Two boxes are apart if they are separated on at least one axis. Boxes that merely touch count
  // as intersecting.
  bool intersects(const NxBounds3& b) const {
    return !(b.min.x > max.x || min.x > b.max.x || b.min.y > max.y || min.y > b.max.y || b.min.z > max.z ||
             min.z > b.max.z);
  }
  bool contain(const NxVec3& v) const {
    return v.x >= min.x && v.x <= max.x && v.y >= min.y && v.y <= max.y && v.z >= min.z && v.z <= max.z;
  }
};

// A ray: origin and (unit) direction.
struct NxRay {
  NxVec3 orig;
  NxVec3 dir;
  NxRay() = default;
  // Stores the direction as given, so the caller has to normalise it.
  NxRay(const NxVec3& o, const NxVec3& d) : orig(o), dir(d) {}
};

struct NxSegment {
  NxVec3 p0, p1;
  NxSegment() = default;
  NxSegment(const NxVec3& a, const NxVec3& b) : p0(a), p1(b) {}
};

// A capsule: the segment p0-p1 swept by radius.
struct NxCapsule : NxSegment {
  NxF32 radius = 0;
  NxCapsule() = default;
  NxCapsule(const NxSegment& s, NxF32 r) : NxSegment(s), radius(r) {}
};

struct NxSphere {
  NxVec3 center;
  NxF32 radius = 0;
  NxSphere() = default;
  NxSphere(const NxVec3& c, NxF32 r) : center(c), radius(r) {}
};

// An oriented box: centre, half extents, rotation.
struct NxBox {
  NxVec3 center;
  NxVec3 extents;
  NxMat33 rot;
  NxBox() = default;
  NxBox(const NxVec3& c, const NxVec3& e, const NxMat33& r) : center(c), extents(e), rot(r) {}
};

struct NxPlane {
  // The default is the plane y = 0. The constructor does not normalise its normal.
  NxVec3 normal{0, 1, 0};
  NxF32 d = 0;
  NxPlane() = default;
  NxPlane(const NxVec3& n, NxF32 dist) : normal(n), d(dist) {}
};

// A position with double precision (character controllers).
struct NxExtendedVec3 {
  // Far from the origin a float is too coarse: around 100 km its steps are nearly 8 mm. There is
  // no implicit conversion to NxVec3, so any loss of precision has to be written out.
  NxF64 x = 0, y = 0, z = 0;
  NxExtendedVec3() = default;
  NxExtendedVec3(NxF64 a, NxF64 b, NxF64 c) : x(a), y(b), z(c) {}
  void set(NxF64 a, NxF64 b, NxF64 c) { x = a; y = b; z = c; }
};

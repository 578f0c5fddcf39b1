// Shared math helpers: scalar and angle helpers, the left-handed matrix builders
// of the fixed-function path and the cube-map capture, the 3-vector value class
// Vec3 (also used by scripts) and the vector length and normalise routine slots.
// Angles are radians; matrices are row-major 4x4 for row vectors (translation in
// the fourth row); vectors are x, y, z.
#pragma once

#include "base/winapi/d3dx_math.h"

// ---------------------------------------------------------------------------
// Vec3
// ---------------------------------------------------------------------------

class Vec3 : public D3DXVECTOR3 {
 public:
  Vec3() { x = 0.0f; y = 0.0f; z = 0.0f; }
  Vec3(float fx, float fy, float fz) : D3DXVECTOR3(fx, fy, fz) {}
  Vec3(const D3DVECTOR& v) : D3DXVECTOR3(v) {}

  Vec3& Set(float fx, float fy, float fz) { x = fx; y = fy; z = fz; return *this; }
  Vec3& Clear() { x = 0.0f; y = 0.0f; z = 0.0f; return *this; }
  float Dot(const D3DXVECTOR3& other) const { return x * other.x + y * other.y + z * other.z; }
  // out := this x other; returns out.
  Vec3& Cross(Vec3& out, const D3DXVECTOR3& other) const;
  float Length() const;
  // Length in the XZ plane (y ignored).
  float LengthXZ() const;
  // In place; a zero vector stays zero.
  Vec3& Normalize();
  // Scales to length l; a zero vector stays zero.
  Vec3& SetLength(float l);
  float Distance(const D3DXVECTOR3& other) const;
  float DistanceXZ(const D3DXVECTOR3& other) const;
  // True when every component differs by at most eps.
  bool NearlyEqual(const D3DXVECTOR3& other, float eps) const;
  // out.x := 0, out.y := yaw -atan2(z, x), out.z := pitch (elevation above the XZ
  // plane); the zero vector gives (0, 0, 0).
  void ToAngles(Vec3& out) const;
};

// The zero vector, answered where a direction has no angles.
extern const Vec3 ZeroVector;

// v := v transformed by m with the coordinate transform (divides by w); returns v.
Vec3& TransformCoord(Vec3& v, const D3DXMATRIX& m);
// 0xFF000000 | r << 16 | g << 8 | b from components in 0..1 (truncated, not clamped).
DWORD Vec3ToColor(const D3DXVECTOR3& v);

// ---------------------------------------------------------------------------
// Scalars and angles
// ---------------------------------------------------------------------------

float FloorValue(float x);
// Arc sine in radians.
float MathFunc(float x);
float PowFloat(float a, float b);
// One wrap step: below -pi adds 2pi; then a result of pi or more subtracts 2pi.
float WrapAngle(float a);
// Heading of a direction in the XZ plane, in [-2pi, 0): +X gives -2pi, +Z -pi/2.
float HeadingFromDirection(const D3DXVECTOR3& v);
// target when step > |current - target|, else current moved by step towards target.
float MoveTowards(float current, float target, float step);

// ---------------------------------------------------------------------------
// Matrices (each overwrites the whole output matrix and returns it)
// ---------------------------------------------------------------------------

D3DXMATRIX* IdentityMatrix(D3DXMATRIX* m);
// p x m with translation, w taken as 1 and no division.
D3DXVECTOR3* TransformPoint(D3DXVECTOR3* out, const D3DXVECTOR3* p, const D3DXMATRIX* m);
// v x the upper 3x3 of m.
D3DXVECTOR3* TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m);
D3DXMATRIX* RotationXMatrix(D3DXMATRIX* m, float a);
D3DXMATRIX* RotationYMatrix(D3DXMATRIX* m, float a);
// Left-handed view matrix from eye towards target, then rotated about Z by the
// camera roll angle (CameraRollAngle).
D3DXMATRIX* LookAtMatrix(D3DXMATRIX* m, const D3DXVECTOR3* eye, const D3DXVECTOR3* target, const D3DXVECTOR3* up);
// c = cot(fov / 2): m11 = c x heightOverWidth, m22 = c, m33 = far / (far - near),
// m34 = 1, m43 = -near x far / (far - near).
D3DXMATRIX* PerspectiveFovMatrix(D3DXMATRIX* m, float fov, float heightOverWidth, float zNear, float zFar);
D3DXMATRIX* PerspectiveOffCenterFromBounds(D3DXMATRIX* m, float left, float right, float top, float bottom,
                                           float zNear, float zFar);
// Projection of one tile (tileX, tileY) of a view split into tilesX x tilesY tiles.
D3DXMATRIX* PerspectiveOffCenterMatrix(D3DXMATRIX* m, float fov, float aspect, float zNear, float zFar, int tileX,
                                       int tileY, int tilesX, int tilesY);

// Cube faces: 0 +X (up +Y), 1 -X (up +Y), 2 +Y (up -Z), 3 -Y (up +Z), 4 +Z (up +Y),
// 5 -Z (up +Y). False, with m untouched, for any other face.
bool CubeFaceDirection(int face, D3DXVECTOR3* direction, D3DXVECTOR3* up);
// Left-handed view from the origin towards a cube face.
bool CubeFaceViewMatrix(D3DXMATRIX* m, int face);
// The same from a position; also sets CameraViewDirection to the face direction.
bool CubeFaceViewMatrixAt(D3DXMATRIX* m, int face, const D3DXVECTOR3* position);

// ---------------------------------------------------------------------------
// Vector routine slots
// ---------------------------------------------------------------------------

typedef float (*VecLengthRoutine)(const D3DXVECTOR3* v);
typedef D3DXVECTOR3* (*VecNormalizeRoutine)(D3DXVECTOR3* out, const D3DXVECTOR3* v);

// Length (0 for a zero vector) and normaliser used by the hot paths. Written once
// by SelectVectorRoutines before any worker thread runs.
extern VecLengthRoutine VecLength;
extern VecNormalizeRoutine VecNormalize;

// Fills the slots with the fastest routines whose results equal the exact ones
// within single-precision rounding (the compiler's square root instruction).
void SelectVectorRoutines();

// v := v / (length + 2^-23), so a zero vector stays zero; returns the old length.
float NormalizeWithLength(D3DXVECTOR3& v);

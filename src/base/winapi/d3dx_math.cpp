// Vector, matrix, quaternion, plane and colour math (Direct3D 9 conventions).
#include "base/winapi/d3dx_math.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The stride counts bytes, not vectors, so positions can sit inside larger vertex records: with
// stride 32, element 3 starts at byte 96. The cast to size_t comes before the product, so on a
// 64-bit build it cannot wrap at 32 bits.
inline const D3DXVECTOR3* At(const D3DXVECTOR3* base, UINT stride, UINT i) {
  return reinterpret_cast<const D3DXVECTOR3*>(reinterpret_cast<const BYTE*>(base) + size_t(stride) * i);
}
template <typename T>
inline T* AtOut(T* base, UINT stride, UINT i) {
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(base) + size_t(stride) * i);
}

// Takes the elements by value, so each one is computed before the first write. Arguments may
// therefore be read from the matrix that is being filled.
inline void SetRows(D3DXMATRIX* out, float f11, float f12, float f13, float f14, float f21, float f22, float f23,
                    float f24, float f31, float f32, float f33, float f34, float f41, float f42, float f43,
                    float f44) {
  out->_11 = f11; out->_12 = f12; out->_13 = f13; out->_14 = f14;
  out->_21 = f21; out->_22 = f22; out->_23 = f23; out->_24 = f24;
  out->_31 = f31; out->_32 = f32; out->_33 = f33; out->_34 = f34;
  out->_41 = f41; out->_42 = f42; out->_43 = f43; out->_44 = f44;
}

// Hamilton product p q.
inline D3DXQUATERNION Hamilton(const D3DXQUATERNION& p, const D3DXQUATERNION& q) {
  // As a rotation the product applies q first and p second, the reverse of the matrix order in
  // this file; D3DXQuaternionMultiply swaps its arguments for that reason.
  return D3DXQUATERNION(p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
                        p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
                        p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w,
                        p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}

// world x view x projection, null inputs counting as identity.
D3DXMATRIX CombineWvp(const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
  // Vectors are rows and multiply from the left, so world must come first and projection last.
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  if (world) m = *world;
  if (view) D3DXMatrixMultiply(&m, &m, view);
  if (projection) D3DXMatrixMultiply(&m, &m, projection);
  return m;
}

void ProjectOne(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* vp, const D3DXMATRIX& wvp) {
  D3DXVECTOR3 r;
  D3DXVec3TransformCoord(&r, v, &wvp);
  // Without a viewport the result stays in clip-space units after the divide by w. With an 800 x
  // 600 viewport at (0, 0), the point (0, 0) goes to (400, 300). y is flipped because screen rows
  // count downwards: y = 1 lands on row 0.
  if (vp) {
    r.x = float(vp->X) + (1.0f + r.x) * float(vp->Width) * 0.5f;
    r.y = float(vp->Y) + (1.0f - r.y) * float(vp->Height) * 0.5f;
    r.z = vp->MinZ + r.z * (vp->MaxZ - vp->MinZ);
  }
  *out = r;
}

void UnprojectOne(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* vp, const D3DXMATRIX& inverse) {
  D3DXVECTOR3 r = *v;
  // Undoes the viewport step of ProjectOne: x = 400 in a viewport 800 wide gives 0 again. Width,
  // Height and MaxZ - MinZ are divisors here, so none of them may be zero.
  if (vp) {
    r.x = 2.0f * (v->x - float(vp->X)) / float(vp->Width) - 1.0f;
    r.y = 1.0f - 2.0f * (v->y - float(vp->Y)) / float(vp->Height);
    r.z = (v->z - vp->MinZ) / (vp->MaxZ - vp->MinZ);
  }
  D3DXVec3TransformCoord(out, &r, &inverse);
}

}  // namespace

// ---------------------------------------------------------------------------
// Type members
// ---------------------------------------------------------------------------

D3DXMATRIX::D3DXMATRIX(const float* f) { std::memcpy(&_11, f, sizeof(float) * 16); }

D3DXMATRIX::D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24,
                       float f31, float f32, float f33, float f34, float f41, float f42, float f43, float f44) {
  SetRows(this, f11, f12, f13, f14, f21, f22, f23, f24, f31, f32, f33, f34, f41, f42, f43, f44);
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat) {
  // Output and left operand are the same matrix, which D3DXMatrixMultiply allows because it builds
  // its result apart.
  D3DXMatrixMultiply(this, this, &mat);
  return *this;
}
D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& mat) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] += mat.m[i][j];
  return *this;
}
D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& mat) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] -= mat.m[i][j];
  return *this;
}
D3DXMATRIX& D3DXMATRIX::operator*=(float f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] *= f;
  return *this;
}
// Multiplies by the reciprocal, which can differ in the last bit from dividing each element. f
// must not be zero.
D3DXMATRIX& D3DXMATRIX::operator/=(float f) { return *this *= 1.0f / f; }
D3DXMATRIX D3DXMATRIX::operator-() const { return *this * -1.0f; }
D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& mat) const {
  D3DXMATRIX r;
  D3DXMatrixMultiply(&r, this, &mat);
  return r;
}
D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& mat) const { D3DXMATRIX r = *this; return r += mat; }
D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& mat) const { D3DXMATRIX r = *this; return r -= mat; }
D3DXMATRIX D3DXMATRIX::operator*(float f) const { D3DXMATRIX r = *this; return r *= f; }
D3DXMATRIX D3DXMATRIX::operator/(float f) const { D3DXMATRIX r = *this; return r *= 1.0f / f; }
// Compares values, not bytes: 0 equals -0, and a matrix holding a NaN is not equal even to itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& mat) const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (m[i][j] != mat.m[i][j]) return false;
  return true;
}

D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q) {
  // The rotation held here comes first and q follows, as in the matrix product.
  D3DXQuaternionMultiply(this, this, &q);
  return *this;
}
D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const {
  D3DXQUATERNION r;
  D3DXQuaternionMultiply(&r, this, &q);
  return r;
}

// Alpha sits in the top byte: 0x80FF0000 gives a = 128 / 255, about 0.502, r = 1, and g and b = 0.
D3DXCOLOR::D3DXCOLOR(DWORD argb) {
  const float k = 1.0f / 255.0f;
  a = k * float((argb >> 24) & 0xFF);
  r = k * float((argb >> 16) & 0xFF);
  g = k * float((argb >> 8) & 0xFF);
  b = k * float(argb & 0xFF);
}

D3DXCOLOR::operator DWORD() const {
  // Casting a negative, NaN or too large float to DWORD is undefined, so both ends are settled
  // before the cast. Adding 0.5 rounds to the nearest step: 0.5 gives 128. Bytes unpacked by the
  // DWORD constructor therefore pack back to the same values.
  auto channel = [](float v) -> DWORD {
    if (!(v > 0.0f)) return 0;  // also NaN
    if (v >= 1.0f) return 0xFF;
    return DWORD(v * 255.0f + 0.5f);
  };
  return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v) {
  // The length is taken before anything is written, so out may be v. The exact zero test just
  // prevents 0 / 0; very short vectors are still scaled up to unit length.
  float len = D3DXVec2Length(v);
  if (len == 0.0f) {
    out->x = 0.0f; out->y = 0.0f;
  } else {
    out->x = v->x / len; out->y = v->y / len;
  }
  return out;
}

D3DXVECTOR4* D3DXVec2Transform(D3DXVECTOR4* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
  // Treats the vector as (x, y, 0, 1): the third row of m plays no part and the fourth adds the
  // translation.
  D3DXVECTOR4 r(v->x * m->_11 + v->y * m->_21 + m->_41, v->x * m->_12 + v->y * m->_22 + m->_42,
                v->x * m->_13 + v->y * m->_23 + m->_43, v->x * m->_14 + v->y * m->_24 + m->_44);
  *out = r;
  return out;
}

D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
  D3DXVECTOR4 r;
  D3DXVec2Transform(&r, v, m);
  // r.w is 1 for an affine matrix; for a projection it must not be zero, as there is no check
  // before the divide.
  out->x = r.x / r.w;
  out->y = r.y / r.w;
  return out;
}

D3DXVECTOR2* D3DXVec2TransformNormal(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DXMATRIX* m) {
  // Uses the upper 2x2 part alone, so a translation in m has no effect. The temporary lets out be
  // v.
  D3DXVECTOR2 r(v->x * m->_11 + v->y * m->_21, v->x * m->_12 + v->y * m->_22);
  *out = r;
  return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
  float len = D3DXVec3Length(v);
  // Zero in gives zero out instead of NaN. LookAt, D3DXPlaneFromPoints and the axis rotations pass
  // that zero on, so degenerate input shows up there as zero axes or normals.
  if (len == 0.0f) {
    out->x = 0.0f; out->y = 0.0f; out->z = 0.0f;
  } else {
    out->x = v->x / len; out->y = v->y / len; out->z = v->z / len;
  }
  return out;
}

D3DXVECTOR3* D3DXVec3Hermite(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* t1,
                             const D3DXVECTOR3* v2, const D3DXVECTOR3* t2, float s) {
  // The weights h1 and h3 belong to the end points, h2 and h4 to their tangents. s = 0 gives v1
  // and s = 1 gives v2; at s = 0.5 the weights are 0.5, 0.125, 0.5 and -0.125.
  float s2 = s * s, s3 = s2 * s;
  float h1 = 2.0f * s3 - 3.0f * s2 + 1.0f;
  float h2 = s3 - 2.0f * s2 + s;
  float h3 = -2.0f * s3 + 3.0f * s2;
  float h4 = s3 - s2;
  *out = D3DXVECTOR3(h1 * v1->x + h2 * t1->x + h3 * v2->x + h4 * t2->x,
                     h1 * v1->y + h2 * t1->y + h3 * v2->y + h4 * t2->y,
                     h1 * v1->z + h2 * t1->z + h3 * v2->z + h4 * t2->z);
  return out;
}

D3DXVECTOR3* D3DXVec3CatmullRom(D3DXVECTOR3* out, const D3DXVECTOR3* v0, const D3DXVECTOR3* v1,
                                const D3DXVECTOR3* v2, const D3DXVECTOR3* v3, float s) {
  // The curve runs from v1 at s = 0 to v2 at s = 1; v0 and v3 just shape it, the slope at v1 being
  // (v2 - v0) / 2. Example: values 0, 0, 1, 1 at s = 0.5 give 0.5 x (0.5 + 0.75 - 0.25) = 0.5.
  float s2 = s * s, s3 = s2 * s;
  auto f = [&](float p0, float p1, float p2, float p3) {
    return 0.5f * (2.0f * p1 + (p2 - p0) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * s2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * s3);
  };
  *out = D3DXVECTOR3(f(v0->x, v1->x, v2->x, v3->x), f(v0->y, v1->y, v2->y, v3->y), f(v0->z, v1->z, v2->z, v3->z));
  return out;
}

// f weighs v2, g weighs v3 and v1 gets the rest, 1 - f - g. The u and v that D3DXIntersectTri
// returns fit here as f and g when the corners keep their order.
D3DXVECTOR3* D3DXVec3BaryCentric(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                                 const D3DXVECTOR3* v3, float f, float g) {
  *out = D3DXVECTOR3(v1->x + f * (v2->x - v1->x) + g * (v3->x - v1->x),
                     v1->y + f * (v2->y - v1->y) + g * (v3->y - v1->y),
                     v1->z + f * (v2->z - v1->z) + g * (v3->z - v1->z));
  return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  // w counts as 1, so the fourth row of m is added unscaled. The caller receives the undivided w
  // as the fourth component.
  D3DXVECTOR4 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41,
                v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42,
                v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43,
                v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44);
  *out = r;
  return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  D3DXVECTOR4 r;
  D3DXVec3Transform(&r, v, m);
  // The divide brings a projected point back to three dimensions. Points in the eye plane of a
  // perspective matrix have w = 0 and come out infinite or NaN, so they must be sorted out before
  // the call.
  out->x = r.x / r.w;
  out->y = r.y / r.w;
  out->z = r.z / r.w;
  return out;
}

D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
  // Leaves out the fourth row and the divide, so directions turn and scale but do not move. The
  // length is not restored, and under uneven scaling a surface normal needs the inverse transpose
  // of m instead.
  D3DXVECTOR3 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31, v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
  *out = r;
  return out;
}

D3DXVECTOR4* D3DXVec3TransformArray(D3DXVECTOR4* out, UINT outStride, const D3DXVECTOR3* v, UINT vStride,
                                    const D3DXMATRIX* m, UINT n) {
  // An output element takes 16 bytes against 12 for an input. Writing over the input therefore
  // works just when both strides are equal and at least 16; otherwise a result overwrites the next
  // vector before it is read.
  for (UINT i = 0; i < n; ++i) D3DXVec3Transform(AtOut(out, outStride, i), At(v, vStride, i), m);
  return out;
}

D3DXVECTOR3* D3DXVec3TransformCoordArray(D3DXVECTOR3* out, UINT outStride, const D3DXVECTOR3* v, UINT vStride,
                                         const D3DXMATRIX* m, UINT n) {
  // With equal strides out may be the input array, since each vector is finished in a temporary
  // before it is stored.
  for (UINT i = 0; i < n; ++i) D3DXVec3TransformCoord(AtOut(out, outStride, i), At(v, vStride, i), m);
  return out;
}

D3DXVECTOR3* D3DXVec3TransformNormalArray(D3DXVECTOR3* out, UINT outStride, const D3DXVECTOR3* v, UINT vStride,
                                          const D3DXMATRIX* m, UINT n) {
  for (UINT i = 0; i < n; ++i) D3DXVec3TransformNormal(AtOut(out, outStride, i), At(v, vStride, i), m);
  return out;
}

D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                             const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
  // The depth sent back lies between MinZ and MaxZ of the viewport for points between the near and
  // far planes.
  ProjectOne(out, v, viewport, CombineWvp(projection, view, world));
  return out;
}

D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                               const D3DXMATRIX* projection, const D3DXMATRIX* view, const D3DXMATRIX* world) {
  D3DXMATRIX m = CombineWvp(projection, view, world);
  // A product without an inverse ends the call with a null result and leaves *out as it was.
  // Inverting in place works because D3DXMatrixInverse stores its result last.
  if (!D3DXMatrixInverse(&m, nullptr, &m)) return nullptr;
  UnprojectOne(out, v, viewport, m);
  return out;
}

D3DXVECTOR3* D3DXVec3ProjectArray(D3DXVECTOR3* out, UINT outStride, const D3DXVECTOR3* v, UINT vStride,
                                  const D3DVIEWPORT9* viewport, const D3DXMATRIX* projection,
                                  const D3DXMATRIX* view, const D3DXMATRIX* world, UINT n) {
  // The three matrices are combined once for the whole array, so each vector costs a single
  // transform.
  D3DXMATRIX m = CombineWvp(projection, view, world);
  for (UINT i = 0; i < n; ++i) ProjectOne(AtOut(out, outStride, i), At(v, vStride, i), viewport, m);
  return out;
}

D3DXVECTOR3* D3DXVec3UnprojectArray(D3DXVECTOR3* out, UINT outStride, const D3DXVECTOR3* v, UINT vStride,
                                    const D3DVIEWPORT9* viewport, const D3DXMATRIX* projection,
                                    const D3DXMATRIX* view, const D3DXMATRIX* world, UINT n) {
  D3DXMATRIX m = CombineWvp(projection, view, world);
  // Checked before the loop: on a null result no element of the output has been written, and with
  // success each vector reuses the one inverse.
  if (!D3DXMatrixInverse(&m, nullptr, &m)) return nullptr;
  for (UINT i = 0; i < n; ++i) UnprojectOne(AtOut(out, outStride, i), At(v, vStride, i), viewport, m);
  return out;
}

D3DXVECTOR4* D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v) {
  // w counts towards the length. This scales a four-dimensional vector and is not the divide by w
  // that turns it into a point.
  float len = D3DXVec4Length(v);
  if (len == 0.0f) {
    *out = D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    *out = D3DXVECTOR4(v->x / len, v->y / len, v->z / len, v->w / len);
  }
  return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
  // w scales the translation row: 1 moves the vector as a point, 0 leaves it a direction.
  D3DXVECTOR4 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + v->w * m->_41,
                v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + v->w * m->_42,
                v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + v->w * m->_43,
                v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + v->w * m->_44);
  *out = r;
  return out;
}

// ---------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
  SetRows(out, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  return out;
}

// The comparison is exact. A matrix times its own inverse often misses by rounding and then counts
// as different from identity.
BOOL D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (m->m[i][j] != (i == j ? 1.0f : 0.0f)) return FALSE;
  return TRUE;
}

float D3DXMatrixDeterminant(const D3DXMATRIX* m) {
  const float(*a)[4] = m->m;
  // Expansion by 2x2 minors of the lower two rows.
  float s0 = a[2][0] * a[3][1] - a[2][1] * a[3][0];
  float s1 = a[2][0] * a[3][2] - a[2][2] * a[3][0];
  float s2 = a[2][0] * a[3][3] - a[2][3] * a[3][0];
  float s3 = a[2][1] * a[3][2] - a[2][2] * a[3][1];
  float s4 = a[2][1] * a[3][3] - a[2][3] * a[3][1];
  float s5 = a[2][2] * a[3][3] - a[2][3] * a[3][2];
  // These are the minors of the upper two rows. Each one pairs with the lower minor of the two
  // columns it leaves out: c0 uses columns 0 and 1, so it goes with s5 from columns 2 and 3.
  float c0 = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  float c1 = a[0][0] * a[1][2] - a[0][2] * a[1][0];
  float c2 = a[0][0] * a[1][3] - a[0][3] * a[1][0];
  float c3 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  float c4 = a[0][1] * a[1][3] - a[0][3] * a[1][1];
  float c5 = a[0][2] * a[1][3] - a[0][3] * a[1][2];
  // The signs alternate with the column pairs, not with the index, so c3 is added. For the
  // identity just c0 x s5 = 1 remains.
  return c0 * s5 - c1 * s4 + c2 * s3 + c3 * s2 - c4 * s1 + c5 * s0;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  // The separate r lets out be a or b; writing directly would change elements that later sums
  // still read. For row vectors the product applies a first, then b.
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                  a->m[i][3] * b->m[3][j];
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixMultiplyTranspose(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
  D3DXMatrixMultiply(out, a, b);
  // Transposes in place, which relies on the temporary in D3DXMatrixTranspose.
  return D3DXMatrixTranspose(out, out);
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
  // Here the s values come from the upper two rows and the c values from the lower two, the other
  // way round from D3DXMatrixDeterminant. Do not carry terms from one to the other.
  const float(*a)[4] = m->m;
  float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // Stored before the zero test, so a caller also receives the determinant of a matrix that has no
  // inverse.
  if (determinant) *determinant = det;
  // Just an exact zero is refused, with out untouched. A nearly singular matrix passes and gives
  // very large elements.
  if (det == 0.0f) return nullptr;
  float inv = 1.0f / det;
  D3DXMATRIX r;
  // Each element is a cofactor, taken from the transposed position, over the determinant. For a
  // scaling by 2 in x, y and z, a[1][1] x c5 = 2 x 2 = 4 and det = 8, so the first element is 0.5.
  // r keeps m readable until the last element is done, so out may be m.
  r.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
  r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
  r.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
  r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;
  r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
  r.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
  r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
  r.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;
  r.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
  r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
  r.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
  r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;
  r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
  r.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
  r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
  r.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;
  *out = r;
  return out;
}

HRESULT D3DXMatrixDecompose(D3DXVECTOR3* outScale, D3DXQUATERNION* outRotation, D3DXVECTOR3* outTranslation,
                            const D3DXMATRIX* m) {
  D3DXVECTOR3 rows[3] = {D3DXVECTOR3(m->_11, m->_12, m->_13), D3DXVECTOR3(m->_21, m->_22, m->_23),
                         D3DXVECTOR3(m->_31, m->_32, m->_33)};
  // With row vectors each of the first three rows is an axis times its scale, so the row lengths
  // are the scales. Lengths carry no sign, so a mirroring matrix does not fit this split.
  D3DXVECTOR3 scale(D3DXVec3Length(&rows[0]), D3DXVec3Length(&rows[1]), D3DXVec3Length(&rows[2]));
  if (outTranslation) *outTranslation = D3DXVECTOR3(m->_41, m->_42, m->_43);
  if (outScale) *outScale = scale;
  // Translation and scale are already stored at this point; the rotation is not, because a row of
  // length zero has no direction to divide out.
  if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f) return D3DERR_INVALIDCALL;
  if (outRotation) {
    D3DXMATRIX r;
    // Dividing each row by its own length leaves unit axes, which D3DXQuaternionRotationMatrix
    // needs.
    SetRows(&r, rows[0].x / scale.x, rows[0].y / scale.x, rows[0].z / scale.x, 0, rows[1].x / scale.y,
            rows[1].y / scale.y, rows[1].z / scale.y, 0, rows[2].x / scale.z, rows[2].y / scale.z,
            rows[2].z / scale.z, 0, 0, 0, 0, 1);
    D3DXQuaternionRotationMatrix(outRotation, &r);
  }
  return D3D_OK;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
  SetRows(out, sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
  return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
  // The offset goes into the fourth row, the one that a row vector's w multiplies.
  SetRows(out, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
  return out;
}

D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
  // Angles are radians. A positive angle turns +Y towards +Z: at pi/2 the second row is (0, 0, 1).
  float s = std::sin(angle), c = std::cos(angle);
  SetRows(out, 1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
  return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
  // A positive angle turns +Z towards +X: at pi/2 the third row is (1, 0, 0).
  float s = std::sin(angle), c = std::cos(angle);
  SetRows(out, c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
  return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
  // A positive angle turns +X towards +Y: at pi/2 the first row is (0, 1, 0).
  float s = std::sin(angle), c = std::cos(angle);
  SetRows(out, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  return out;
}

// The axis may have any length except zero. A zero axis leaves cos(angle) on the diagonal, which
// is a scaling and not a rotation. With the axis +Z the result equals D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
  D3DXVECTOR3 n;
  D3DXVec3Normalize(&n, axis);
  float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
  SetRows(out, t * n.x * n.x + c, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0,
          t * n.x * n.y - s * n.z, t * n.y * n.y + c, t * n.y * n.z + s * n.x, 0,
          t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, t * n.z * n.z + c, 0,
          0, 0, 0, 1);
  return out;
}

D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
  // q must be of unit length, as nothing here divides by it. Example: a quarter turn about Z has z
  // = w = 0.707, so _12 = 2zw = 1 and +X goes to +Y, as in D3DXMatrixRotationZ.
  float x = q->x, y = q->y, z = q->z, w = q->w;
  SetRows(out, 1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w), 0,
          2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w), 0,
          2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y), 0,
          0, 0, 0, 1);
  return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
  // The arguments come as yaw, pitch, roll, but the turns are applied in the opposite order. With
  // pitch and roll zero, just the matrix of D3DXMatrixRotationY remains.
  float sy = std::sin(yaw), cy = std::cos(yaw);
  float sp = std::sin(pitch), cp = std::cos(pitch);
  float sr = std::sin(roll), cr = std::cos(roll);
  // RotationZ(roll) x RotationX(pitch) x RotationY(yaw), multiplied out.
  SetRows(out, cr * cy + sr * sp * sy, sr * cp, sr * sp * cy - cr * sy, 0,
          cr * sp * sy - sr * cy, cr * cp, sr * sy + cr * sp * cy, 0,
          cp * sy, -sp, cp * cy, 0,
          0, 0, 0, 1);
  return out;
}

// Both view builders end here and differ just in the sign of zDir. The axes fill the columns, and
// the fourth row holds minus the eye's coordinate on each axis, so the eye maps to the origin.
// zDir must not be zero or parallel to up, or the x and y axes become zero.
static D3DXMATRIX* LookAt(D3DXMATRIX* out, const D3DXVECTOR3& eye, const D3DXVECTOR3& zDir, const D3DXVECTOR3& up) {
  D3DXVECTOR3 zaxis, xaxis, yaxis;
  D3DXVec3Normalize(&zaxis, &zDir);
  D3DXVec3Cross(&xaxis, &up, &zaxis);
  D3DXVec3Normalize(&xaxis, &xaxis);
  // Needs no normalising: zaxis and xaxis are perpendicular unit vectors, so their cross product
  // is already of unit length.
  D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
  SetRows(out, xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z, zaxis.z, 0,
          -D3DXVec3Dot(&xaxis, &eye), -D3DXVec3Dot(&yaxis, &eye), -D3DXVec3Dot(&zaxis, &eye), 1);
  return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  return LookAt(out, *eye, *at - *eye, *up);
}

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
  // The right-handed view looks down -z: build with the reversed view direction.
  return LookAt(out, *eye, *eye - *at, *up);
}

D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
  // w and h are the view's size at the near plane, not angles. The 1 in the third row copies z
  // into the result's w, so the later divide shrinks distant things; depth zn gives 0 and zf gives
  // 1.
  SetRows(out, 2.0f * zn / w, 0, 0, 0, 0, 2.0f * zn / h, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, zn * zf / (zn - zf), 0);
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveRH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
  // Visible points have negative z here, so -1 in the third row makes w positive. z = -zn still
  // maps to depth 0 and z = -zf to 1.
  SetRows(out, 2.0f * zn / w, 0, 0, 0, 0, 2.0f * zn / h, 0, 0, 0, 0, zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
  // aspect is width over height. With a vertical angle of pi/2 and an aspect of 4/3, yScale is 1
  // and xScale 0.75. zn and zf must differ, and neither the tangent nor aspect may be zero.
  float yScale = 1.0f / std::tan(fovy * 0.5f);
  float xScale = yScale / aspect;
  SetRows(out, xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovRH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
  // The scales match the left-handed form; just the depth terms and the sign of w follow the
  // negative z.
  float yScale = 1.0f / std::tan(fovy * 0.5f);
  float xScale = yScale / aspect;
  SetRows(out, xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                             float zf) {
  // Note the order l, r, b, t. The offsets stand in the third row so that they grow with z and
  // survive the divide. Example: l = 0 and r = 2 give _31 = -1, so on the near plane x = 0 maps to
  // -1 and x = 2 to 1.
  SetRows(out, 2.0f * zn / (r - l), 0, 0, 0, 0, 2.0f * zn / (t - b), 0, 0, (l + r) / (l - r), (t + b) / (b - t),
          zf / (zf - zn), 1, 0, 0, zn * zf / (zn - zf), 0);
  return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                             float zf) {
  // The third-row offsets have the opposite sign to the left-handed form because z is negative in
  // front of the eye.
  SetRows(out, 2.0f * zn / (r - l), 0, 0, 0, 0, 2.0f * zn / (t - b), 0, 0, (l + r) / (r - l), (t + b) / (t - b),
          zf / (zn - zf), -1, 0, 0, zn * zf / (zn - zf), 0);
  return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
  // w stays 1, so nothing shrinks with distance and depth runs linearly from 0 at zn to 1 at zf.
  SetRows(out, 2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1.0f / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
  return out;
}

D3DXMATRIX* D3DXMatrixOrthoRH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
  // Just the depth scale changes sign against the left-handed form; z = -zn gives 0.
  SetRows(out, 2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1.0f / (zn - zf), 0, 0, 0, zn / (zn - zf), 1);
  return out;
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf) {
  // The offsets stand in the fourth row, unlike the perspective form, since there is no divide by
  // depth. Example: l = 0 and r = 800 give _41 = -1, so x = 0 maps to -1 and x = 800 to 1.
  SetRows(out, 2.0f / (r - l), 0, 0, 0, 0, 2.0f / (t - b), 0, 0, 0, 0, 1.0f / (zf - zn), 0, (l + r) / (l - r),
          (t + b) / (b - t), zn / (zn - zf), 1);
  return out;
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf) {
  // Bounds work as in the left-handed form; depth again counts along -z.
  SetRows(out, 2.0f / (r - l), 0, 0, 0, 0, 2.0f / (t - b), 0, 0, 0, 0, 1.0f / (zn - zf), 0, (l + r) / (l - r),
          (t + b) / (b - t), zn / (zn - zf), 1);
  return out;
}

D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* out, const D3DXVECTOR4* light, const D3DXPLANE* plane) {
  D3DXPLANE p;
  D3DXPlaneNormalize(&p, plane);
  // A light with w = 0 is a direction and one with w = 1 a position. For the plane y = 0 and the
  // light (0, 1, 0, 0), d is 1 and the matrix just sets y to 0. In general the result's w is not
  // 1, so points need the dividing transform.
  float d = D3DXPlaneDot(&p, light);
  const float pl[4] = {p.a, p.b, p.c, p.d};
  const float li[4] = {light->x, light->y, light->z, light->w};
  D3DXMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = (i == j ? d : 0.0f) - pl[i] * li[j];
  *out = r;
  return out;
}

D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane) {
  D3DXPLANE p;
  // The formula holds for a unit normal, hence this step. Example: the plane x = 2 is (1, 0, 0,
  // -2), which gives _11 = -1 and _41 = 4, so x = 3 goes to 1.
  D3DXPlaneNormalize(&p, plane);
  float a = p.a, b = p.b, c = p.c, d = p.d;
  SetRows(out, 1.0f - 2.0f * a * a, -2.0f * a * b, -2.0f * a * c, 0,
          -2.0f * a * b, 1.0f - 2.0f * b * b, -2.0f * b * c, 0,
          -2.0f * a * c, -2.0f * b * c, 1.0f - 2.0f * c * c, 0,
          -2.0f * a * d, -2.0f * b * d, -2.0f * c * d, 1);
  return out;
}

// ---------------------------------------------------------------------------
// Quaternions
// ---------------------------------------------------------------------------

void D3DXQuaternionToAxisAngle(const D3DXQUATERNION* q, D3DXVECTOR3* axis, float* angle) {
  // The axis is copied as stored, with length sin(angle / 2) for a unit quaternion; normalise it
  // if a unit axis is needed. A w outside [-1, 1] gives a NaN angle.
  if (axis) *axis = D3DXVECTOR3(q->x, q->y, q->z);
  if (angle) *angle = 2.0f * std::acos(q->w);
}

D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m) {
  // The four cases avoid dividing by a value near zero: each first finds a component that is large
  // enough, then gets the others from sums or differences of mirrored elements. m must be a pure
  // rotation without scale. The identity has trace 3, so s = 4 and w = 1.
  float trace = m->_11 + m->_22 + m->_33;
  D3DXQUATERNION q;
  if (trace > 0.0f) {
    float s = 2.0f * std::sqrt(trace + 1.0f);
    q.w = 0.25f * s;
    q.x = (m->_23 - m->_32) / s;
    q.y = (m->_31 - m->_13) / s;
    q.z = (m->_12 - m->_21) / s;
  } else if (m->_11 >= m->_22 && m->_11 >= m->_33) {
    // Half turns end up in these cases, as their w is 0. About X the diagonal is 1, -1, -1, so s =
    // 4, x = 1 and w = 0.
    float s = 2.0f * std::sqrt(1.0f + m->_11 - m->_22 - m->_33);
    q.x = 0.25f * s;
    q.w = (m->_23 - m->_32) / s;
    q.y = (m->_12 + m->_21) / s;
    q.z = (m->_13 + m->_31) / s;
  } else if (m->_22 >= m->_33) {
    float s = 2.0f * std::sqrt(1.0f + m->_22 - m->_11 - m->_33);
    q.y = 0.25f * s;
    q.w = (m->_31 - m->_13) / s;
    q.x = (m->_12 + m->_21) / s;
    q.z = (m->_23 + m->_32) / s;
  } else {
    float s = 2.0f * std::sqrt(1.0f + m->_33 - m->_11 - m->_22);
    q.z = 0.25f * s;
    q.w = (m->_12 - m->_21) / s;
    q.x = (m->_13 + m->_31) / s;
    q.y = (m->_23 + m->_32) / s;
  }
  *out = q;
  return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float angle) {
  D3DXVECTOR3 n;
  D3DXVec3Normalize(&n, axis);
  // A quaternion holds half the angle, because it acts twice on a vector. A zero axis leaves x, y
  // and z zero whatever the angle.
  float s = std::sin(angle * 0.5f);
  *out = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f));
  return out;
}

D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch, float roll) {
  // Same order as the matrix: roll, then pitch, then yaw.
  D3DXQUATERNION qy(0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f));
  // Hamilton applies its right operand first, so qz stands innermost and qy outermost in the
  // product below.
  D3DXQUATERNION qx(std::sin(pitch * 0.5f), 0.0f, 0.0f, std::cos(pitch * 0.5f));
  D3DXQUATERNION qz(0.0f, 0.0f, std::sin(roll * 0.5f), std::cos(roll * 0.5f));
  *out = Hamilton(qy, Hamilton(qx, qz));
  return out;
}

D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b) {
  // Row-vector order: the rotation of a first, so the Hamilton product b a.
  *out = Hamilton(*b, *a);
  return out;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
  // A zero quaternion stays zero and does not become the identity quaternion, although
  // D3DXMatrixRotationQuaternion turns it into the identity matrix.
  float len = D3DXQuaternionLength(q);
  if (len == 0.0f) {
    *out = D3DXQUATERNION(0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    *out = D3DXQUATERNION(q->x / len, q->y / len, q->z / len, q->w / len);
  }
  return out;
}

D3DXQUATERNION* D3DXQuaternionInverse(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
  // Dividing by the squared length makes this right for quaternions that are not of unit length
  // too: w = 2 alone gives 0.5. A zero quaternion has no inverse and yields NaN.
  float lsq = D3DXQuaternionLengthSq(q);
  *out = D3DXQUATERNION(-q->x / lsq, -q->y / lsq, -q->z / lsq, q->w / lsq);
  return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b,
                                    float t) {
  float dot = D3DXQuaternionDot(a, b);
  float sign = 1.0f;
  // q and -q are the same rotation. A negative dot product means the long way round, so b is
  // negated through sign to take the shorter arc.
  if (dot < 0.0f) {
    sign = -1.0f;
    dot = -dot;
  }
  float ka = 1.0f - t, kb = t;
  // For nearly equal inputs, with a dot product of about 0.999 or more (some 2.6 degrees),
  // sin(theta) becomes too small to divide by, and the plain linear weights stay in use. Neither
  // way normalises the result, so a and b should be unit quaternions.
  if (1.0f - dot > 0.001f) {
    float theta = std::acos(dot);
    float s = std::sin(theta);
    ka = std::sin(theta * (1.0f - t)) / s;
    kb = std::sin(theta * t) / s;
  }
  kb *= sign;
  *out = D3DXQUATERNION(ka * a->x + kb * b->x, ka * a->y + kb * b->y, ka * a->z + kb * b->z, ka * a->w + kb * b->w);
  return out;
}

// ---------------------------------------------------------------------------
// Planes
// ---------------------------------------------------------------------------

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p) {
  // The length comes from the normal alone, yet d is divided as well, so the plane stays in place:
  // (0, 2, 0, -4) becomes (0, 1, 0, -2).
  float len = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
  if (len == 0.0f) {
    *out = D3DXPLANE(0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    *out = D3DXPLANE(p->a / len, p->b / len, p->c / len, p->d / len);
  }
  return out;
}

D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* v1,
                                    const D3DXVECTOR3* v2) {
  D3DXVECTOR3 dir = *v2 - *v1;
  float denom = D3DXPlaneDotNormal(p, &dir);
  // A line parallel to the plane gives null, even when it lies in the plane.
  if (denom == 0.0f) return nullptr;
  // t is not limited to 0..1, so the hit may lie beyond either point. Example: for the plane y = 0
  // and points at y = 2 and y = 1, t = 2.
  float t = -D3DXPlaneDotCoord(p, v1) / denom;
  *out = *v1 + dir * t;
  return out;
}

// d is chosen so that point satisfies the plane equation. The normal is stored at its given
// length, so distances are true just for a unit normal.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal) {
  *out = D3DXPLANE(normal->x, normal->y, normal->z, -D3DXVec3Dot(point, normal));
  return out;
}

D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2,
                               const D3DXVECTOR3* v3) {
  // The order of the points sets the side: (0,0,0), (1,0,0), (0,1,0) gives the normal +Z, and
  // swapping two points reverses it. Points on one line give a zero plane.
  D3DXVECTOR3 e1 = *v2 - *v1, e2 = *v3 - *v1, n;
  D3DXVec3Cross(&n, &e1, &e2);
  D3DXVec3Normalize(&n, &n);
  return D3DXPlaneFromPointNormal(out, v1, &n);
}

D3DXPLANE* D3DXPlaneTransform(D3DXPLANE* out, const D3DXPLANE* p, const D3DXMATRIX* m) {
  // Multiplies by m as it stands. To move a plane along with points, pass the inverse transpose of
  // the matrix used for the points; for a pure rotation the two are the same.
  D3DXPLANE r(p->a * m->_11 + p->b * m->_21 + p->c * m->_31 + p->d * m->_41,
              p->a * m->_12 + p->b * m->_22 + p->c * m->_32 + p->d * m->_42,
              p->a * m->_13 + p->b * m->_23 + p->c * m->_33 + p->d * m->_43,
              p->a * m->_14 + p->b * m->_24 + p->c * m->_34 + p->d * m->_44);
  *out = r;
  return out;
}

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

D3DXCOLOR* D3DXColorAdjustSaturation(D3DXCOLOR* out, const D3DXCOLOR* c, float s) {
  // The weights add up to 1, so a grey colour stays as it is. s = 0 gives grey, 1 leaves the
  // colour alone and larger values can leave the range 0..1, as nothing is clamped here.
  float grey = c->r * 0.2125f + c->g * 0.7154f + c->b * 0.0721f;
  *out = D3DXCOLOR(grey + s * (c->r - grey), grey + s * (c->g - grey), grey + s * (c->b - grey), c->a);
  return out;
}

D3DXCOLOR* D3DXColorAdjustContrast(D3DXCOLOR* out, const D3DXCOLOR* c, float s) {
  *out = D3DXCOLOR(0.5f + s * (c->r - 0.5f), 0.5f + s * (c->g - 0.5f), 0.5f + s * (c->b - 0.5f), c->a);
  return out;
}

// ---------------------------------------------------------------------------
// Intersection and bounds
// ---------------------------------------------------------------------------

BOOL D3DXIntersectTri(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                      const D3DXVECTOR3* rayPos, const D3DXVECTOR3* rayDir, float* u, float* v, float* dist) {
  // Solves for the distance and two corner weights at once, without first building the plane. The
  // sign of det is not tested, so both sides of the triangle count.
  D3DXVECTOR3 e1 = *p1 - *p0, e2 = *p2 - *p0, pv, qv;
  D3DXVec3Cross(&pv, rayDir, &e2);
  float det = D3DXVec3Dot(&e1, &pv);
  if (det == 0.0f) return FALSE;  // ray parallel to the triangle, or a degenerate triangle
  float inv = 1.0f / det;
  D3DXVECTOR3 tv = *rayPos - *p0;
  float bu = D3DXVec3Dot(&tv, &pv) * inv;
  // bu is the weight of p1 and bv that of p2. A weight below 0 or a sum above 1 lies outside an
  // edge; the edges themselves count as hits.
  if (bu < 0.0f || bu > 1.0f) return FALSE;
  D3DXVec3Cross(&qv, &tv, &e1);
  float bv = D3DXVec3Dot(rayDir, &qv) * inv;
  if (bv < 0.0f || bu + bv > 1.0f) return FALSE;
  float t = D3DXVec3Dot(&e2, &qv) * inv;
  // Hits behind the start are refused. t counts in lengths of rayDir, and the outputs are written
  // just after the last test, so a miss leaves them unchanged.
  if (t < 0.0f) return FALSE;
  if (u) *u = bu;
  if (v) *v = bv;
  if (dist) *dist = t;
  return TRUE;
}

BOOL D3DXBoxBoundProbe(const D3DXVECTOR3* minBound, const D3DXVECTOR3* maxBound, const D3DXVECTOR3* rayPos,
                       const D3DXVECTOR3* rayDir) {
  // Cuts the ray with one pair of box planes per axis and keeps the stretch common to them.
  // Starting at 0 drops what lies behind the origin, while a ray that starts inside still hits.
  float tNear = 0.0f;
  float tFar = INFINITY;
  const float* lo = *minBound;
  const float* hi = *maxBound;
  const float* o = *rayPos;
  const float* d = *rayDir;
  for (int i = 0; i < 3; ++i) {
    // Parallel to this pair of planes the divide could give 0 / 0, so the start has to lie between
    // them instead.
    if (d[i] == 0.0f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return FALSE;
      continue;
    }
    float t1 = (lo[i] - o[i]) / d[i];
    float t2 = (hi[i] - o[i]) / d[i];
    // A negative direction meets the high plane first. Example: box 0..1 on each axis, start (-1,
    // 0.5, 0.5), direction +X: t runs from 1 to 2 and the box is hit.
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > tNear) tNear = t1;
    if (t2 < tFar) tFar = t2;
    if (tNear > tFar) return FALSE;
  }
  return TRUE;
}

BOOL D3DXSphereBoundProbe(const D3DXVECTOR3* center, float radius, const D3DXVECTOR3* rayPos,
                          const D3DXVECTOR3* rayDir) {
  D3DXVECTOR3 diff = *rayPos - *center;
  float a = D3DXVec3LengthSq(rayDir);
  // b is half the usual linear coefficient, so the discriminant needs no factor 4. Example: radius
  // 1 at the origin, start (-3, 0, 0), direction +X: b = -3, c = 8, disc = 9 - 8 = 1, a hit.
  // rayDir may have any length.
  float b = D3DXVec3Dot(&diff, rayDir);
  float c = D3DXVec3LengthSq(&diff) - radius * radius;
  if (c <= 0.0f) return TRUE;  // the ray starts inside the sphere
  // Without a direction the ray stays at its start, which is outside at this point.
  if (a == 0.0f) return FALSE;
  float disc = b * b - a * c;
  if (disc < 0.0f) return FALSE;
  // Starting outside: the sphere must lie ahead (the nearer root is then positive).
  return b < 0.0f ? TRUE : FALSE;
}

HRESULT D3DXComputeBoundingBox(const D3DXVECTOR3* firstPosition, DWORD numVertices, DWORD stride,
                               D3DXVECTOR3* outMin, D3DXVECTOR3* outMax) {
  if (!firstPosition || !outMin || !outMax) return D3DERR_INVALIDCALL;
  // Starting from the first vertex and not from zero keeps the origin out of the box unless the
  // mesh reaches it. An empty mesh gets both corners at the origin.
  D3DXVECTOR3 lo = *firstPosition, hi = *firstPosition;
  for (DWORD i = 1; i < numVertices; ++i) {
    const D3DXVECTOR3* p = At(firstPosition, stride, i);
    D3DXVec3Minimize(&lo, &lo, p);
    D3DXVec3Maximize(&hi, &hi, p);
  }
  if (numVertices == 0) lo = hi = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  *outMin = lo;
  *outMax = hi;
  return D3D_OK;
}

HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* firstPosition, DWORD numVertices, DWORD stride,
                                  D3DXVECTOR3* outCenter, float* outRadius) {
  if (!firstPosition || !outCenter || !outRadius) return D3DERR_INVALIDCALL;
  // The centre is the average position, so the sphere holds each vertex but need not be the
  // smallest. Example: x values 0, 0 and 3 give centre 1 and radius 2, where 1.5 would do.
  D3DXVECTOR3 c(0.0f, 0.0f, 0.0f);
  for (DWORD i = 0; i < numVertices; ++i) c += *At(firstPosition, stride, i);
  // The test keeps an empty mesh from dividing by zero; it ends as radius 0 at the origin.
  if (numVertices) c /= float(numVertices);
  float r2 = 0.0f;
  for (DWORD i = 0; i < numVertices; ++i) {
    D3DXVECTOR3 d = *At(firstPosition, stride, i) - c;
    // Squared lengths are enough to find the farthest vertex, so one square root at the end
    // suffices.
    float l2 = D3DXVec3LengthSq(&d);
    if (l2 > r2) r2 = l2;
  }
  *outCenter = c;
  *outRadius = std::sqrt(r2);
  return D3D_OK;
}

/*
 * Finds how a triangle's texture coordinates run across its surface and gives unit directions for
 * growing u and v. For each direction the corners are sorted by the other coordinate, and the
 * middle corner is joined to the point on the opposite edge that has the same value of it. That
 * line is pointed towards growth and flattened against the normal. The packed form runs the same
 * calculation and stores the normal and both directions as bytes.
 */
#include "base/math/MathUtilTangent.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "base/winapi/d3dx_math.h"

namespace {

struct Corner {
  D3DXVECTOR3 p;
  float u, v;
};

// Orders three corners so that A holds the largest key, C the smallest.
template <typename Key>
void OrderBy(Corner& a, Corner& b, Corner& c, Key key) {
  if (key(a) < key(b)) std::swap(a, b);
  if (key(c) > key(a)) std::swap(a, c);
  if (key(b) < key(c)) std::swap(b, c);
}

D3DXVECTOR3 Orthogonal(D3DXVECTOR3 t, const D3DXVECTOR3& n, const D3DXVECTOR3& fallback) {
  // Removes the part along n, which must be of unit length for this to leave a perpendicular
  // vector.
  t = t - n * D3DXVec3Dot(&n, &t);
  if (t.x == 0.0f && t.y == 0.0f && t.z == 0.0f) return fallback;
  D3DXVec3Normalize(&t, &t);
  return t;
}

// Maps -1 to 0, 0 to 127 and 1 to 255.
uint32_t PackComponent(float c) { return uint32_t(int32_t((c + 1.0f) * 127.5f)) & 0xFFu; }

}  // namespace

int ComputeTriangleTangent(const float posA[3], const float posB[3], const float posC[3], const float uvA[2],
                           const float uvB[2], const float uvC[2], const float normal[3], float outTangent[3],
                           float outBinormal[3]) {
  const D3DXVECTOR3 n(normal[0], normal[1], normal[2]);
  Corner a{D3DXVECTOR3(posA[0], posA[1], posA[2]), uvA[0], uvA[1]};
  Corner b{D3DXVECTOR3(posB[0], posB[1], posB[2]), uvB[0], uvB[1]};
  Corner c{D3DXVECTOR3(posC[0], posC[1], posC[2]), uvC[0], uvC[1]};

  OrderBy(a, b, c, [](const Corner& k) { return k.v; });
  // Example: sorted v values 1, 0.5 and 0 give e = 0.5, the middle of the edge from a to c. When v
  // is equal everywhere, e = 1 avoids a division by zero and picks c.
  float e = std::fabs(c.v - a.v) < 1e-9f ? 1.0f : (b.v - a.v) / (c.v - a.v);
  D3DXVECTOR3 p = a.p + (c.p - a.p) * e;
  const float uP = a.u + e * (c.u - a.u);
  D3DXVECTOR3 t = p - b.p;
  if (b.u > uP) t = -t;
  t = Orthogonal(t, n, D3DXVECTOR3(1, 0, 0));

  // The first sort swapped the corners, so they are reloaded before sorting by u.
  a = {D3DXVECTOR3(posA[0], posA[1], posA[2]), uvA[0], uvA[1]};
  b = {D3DXVECTOR3(posB[0], posB[1], posB[2]), uvB[0], uvB[1]};
  c = {D3DXVECTOR3(posC[0], posC[1], posC[2]), uvC[0], uvC[1]};
  OrderBy(a, b, c, [](const Corner& k) { return k.u; });
  const float q = std::fabs(c.u - a.u) < 1e-9f ? 1.0f : (b.u - a.u) / (c.u - a.u);
  p = a.p + (c.p - a.p) * q;
  const float vP = a.v + q * (c.v - a.v);
  D3DXVECTOR3 s = p - b.p;
  if (b.v > vP) s = -s;
  s = Orthogonal(s, n, D3DXVECTOR3(0, 0, 1));

  outTangent[0] = t.x, outTangent[1] = t.y, outTangent[2] = t.z;
  outBinormal[0] = s.x, outBinormal[1] = s.y, outBinormal[2] = s.z;
  return 1;
}

void ComputeTriangleTangentBasis(const float posA[3], const float posB[3], const float posC[3], const float uvA[2],
                                 const float uvB[2], const float uvC[2], const float normal[3],
                                 uint32_t outPacked[3]) {
  float t[3], s[3];
  ComputeTriangleTangent(posA, posB, posC, uvA, uvB, uvC, normal, t, s);
  const float* v[3] = {normal, t, s};
  for (int k = 0; k < 3; ++k)
    outPacked[k] = (PackComponent(v[k][0]) << 16) | (PackComponent(v[k][1]) << 8) | PackComponent(v[k][2]);
}

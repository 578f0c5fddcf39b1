// Bounding boxes, planes, view volumes and spline paths.
#include "core/Volumes.h"

#include <algorithm>

#include "core/VolumesDebugLines.h"

// ---------------------------------------------------------------------------
// Aabb
// ---------------------------------------------------------------------------

void Aabb::Set(const D3DXVECTOR3& min, const D3DXVECTOR3& max) {
  // The corners are stored as given, so the caller must pass min <= max on each axis.
  Min = min;
  Max = max;
}

// The box can only widen, so a box around a set of points has to start with both corners on one of
// them. With x from 0 to 1, a point at x = 3 moves Max.x to 3 and leaves Min.x.
void Aabb::Extend(const D3DXVECTOR3& p) {
  Min.x = std::min(Min.x, p.x);
  Min.y = std::min(Min.y, p.y);
  Min.z = std::min(Min.z, p.z);
  Max.x = std::max(Max.x, p.x);
  Max.y = std::max(Max.y, p.y);
  Max.z = std::max(Max.z, p.z);
}

// A negative d shrinks the box; past half its size, Min passes Max.
void Aabb::Grow(float d) {
  Min.x -= d;
  Min.y -= d;
  Min.z -= d;
  Max.x += d;
  Max.y += d;
  Max.z += d;
}

void Aabb::GetCenter(D3DXVECTOR3& out) const { out = (Min + Max) / 2.0f; }

void Aabb::GetSize(D3DXVECTOR3& out) const { out = Max - Min; }

void Aabb::GetHalfSize(D3DXVECTOR3& out) const { out = (Max - Min) / 2.0f; }

// ---------------------------------------------------------------------------
// Plane
// ---------------------------------------------------------------------------

void Plane::Normalize() {
  // D is divided by the same length as the normal, so the plane stays where it is: normal (0, 0,
  // 2) with D = -4 becomes (0, 0, 1) with D = -2, still z = 2. The zero test keeps the divisions
  // below from producing infinities or NaN.
  float len = Normal.Length();
  if (len == 0.0f) {
    Normal.Clear();
    D = 0.0f;
    return;
  }
  Normal.x /= len;
  Normal.y /= len;
  Normal.z /= len;
  D /= len;
}

// The result is a distance in world units only for a unit normal; otherwise it is scaled by the
// normal's length, though its sign still tells the side.
float Plane::Distance(const D3DXVECTOR3& p) const { return Normal.x * p.x + Normal.y * p.y + Normal.z * p.z + D; }

D3DXVECTOR3* IntersectPlanes(D3DXVECTOR3* out, const Plane& a, const Plane& b, const Plane& c) {
  D3DXVECTOR3 ab, ca, bc;
  D3DXVec3Cross(&ab, &a.Normal, &b.Normal);
  D3DXVec3Cross(&ca, &c.Normal, &a.Normal);
  D3DXVec3Cross(&bc, &b.Normal, &c.Normal);
  // This triple product is zero when two normals are parallel or all three lie in one plane. The
  // test is exact, so nearly parallel planes still divide by a tiny value and can give a very
  // distant point.
  float denom = D3DXVec3Dot(&a.Normal, &bc);
  if (denom == 0.0f) {
    *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return out;
  }
  *out = (ab * c.D + ca * b.D + bc * a.D) / denom;
  return out;
}

// ---------------------------------------------------------------------------
// FrustumVolume
// ---------------------------------------------------------------------------

FrustumVolume::FrustumVolume() {
  // Until Set runs, FarDistance is 0, so ContainsPoint rejects every point off the origin by its
  // length and the origin itself because D is 0.
  D3DXMatrixIdentity(&World);
  D3DXMatrixIdentity(&m_inverseWorld);
  m_inverseValid = true;
}

void FrustumVolume::Set(const D3DXMATRIX& projection, const D3DXMATRIX& world, float farDistance) {
  World = world;
  FarDistance = farDistance;
  // D3DXMatrixInverse returns null for a singular matrix; the flag then keeps ContainsPoint from
  // using m_inverseWorld.
  m_inverseValid = D3DXMatrixInverse(&m_inverseWorld, nullptr, &World) != nullptr;

  const D3DXMATRIX& m = projection;
  // D3DX multiplies row vectors, so each clip coordinate of a point is its dot product with one
  // column.
  auto column = [&m](int j) { return D3DXVECTOR4(m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]); };
  D3DXVECTOR4 c1 = column(0), c2 = column(1), c3 = column(2), c4 = column(3);
  // These are the Direct3D clip limits 0 <= z <= w, -w <= x <= w and -w <= y <= w written as
  // planes. The order must match PlaneIndex.
  const D3DXVECTOR4 rows[6] = {c3, c4 - c3, c4 + c1, c4 - c1, c4 - c2, c4 + c2};
  for (int i = 0; i < 6; ++i) {
    Planes[i].Normal.Set(rows[i].x, rows[i].y, rows[i].z);
    Planes[i].D = rows[i].w;
    Planes[i].Normalize();
  }
}

bool FrustumVolume::ContainsPoint(const D3DXVECTOR3& p) const {
  if (!m_inverseValid) return false;
  Vec3 q;
  D3DXVec3TransformCoord(&q, &p, &m_inverseWorld);
  // This limit is a sphere around the volume's origin, so the far end is rounded.
  if (q.Length() > FarDistance) return false;
  // The negated comparison also rejects a NaN distance, and a point exactly on a plane counts as
  // outside.
  for (const Plane& plane : Planes)
    if (!(plane.Distance(q) > 0.0f)) return false;
  return true;
}

void FrustumVolume::GetDebugCorners(D3DXVECTOR3 corners[8]) const {
  const Plane& n = Planes[Near];
  const Plane& f = Planes[Far];
  const Plane& l = Planes[Left];
  const Plane& r = Planes[Right];
  const Plane& t = Planes[Top];
  const Plane& b = Planes[Bottom];
  IntersectPlanes(&corners[0], n, b, l);
  IntersectPlanes(&corners[1], n, b, r);
  IntersectPlanes(&corners[2], n, t, r);
  IntersectPlanes(&corners[3], n, t, l);
  IntersectPlanes(&corners[4], f, b, l);
  IntersectPlanes(&corners[5], f, b, r);
  IntersectPlanes(&corners[6], f, t, r);
  IntersectPlanes(&corners[7], f, t, l);
  // The far corners keep their direction but are moved onto the sphere of radius FarDistance that
  // ContainsPoint tests.
  for (int i = 4; i < 8; ++i) {
    Vec3 c(corners[i]);
    corners[i] = c.SetLength(FarDistance);
  }
  D3DXMATRIX turn, toWorld;
  // The half turn about Y negates x and z of each corner before World places it.
  D3DXMatrixRotationY(&turn, D3DX_PI);
  D3DXMatrixMultiply(&toWorld, &turn, &World);
  D3DXVec3TransformCoordArray(corners, sizeof(D3DXVECTOR3), corners, sizeof(D3DXVECTOR3), &toWorld, 8);
}

namespace {
VolumeArcHook VolumeArc = nullptr;
}  // namespace

void SetVolumeArcHook(VolumeArcHook hook) { VolumeArc = hook; }

void FrustumVolume::DebugDraw(const D3DXVECTOR3& colour) const {
  D3DXVECTOR3 c[8];
  GetDebugCorners(c);
  DWORD argb = Vec3ToColor(colour);
  // The first four pairs outline the far side, the last four join near to far corners; the near
  // rectangle is not drawn.
  static const int kLines[8][2] = {{4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& line : kLines) DrawVector2Point(c[line[0]], c[line[1]], argb);
  D3DXVECTOR3 origin(0.0f, 0.0f, 0.0f), eye;
  D3DXVec3TransformCoord(&eye, &origin, &World);
  if (VolumeArc) {
    // The arcs run between diagonally opposite far corners, 7 to 5 and 6 to 4, around the eye,
    // which is World's translation.
    VolumeArc(eye, c[7], c[5], 10, colour);
    VolumeArc(eye, c[6], c[4], 10, colour);
  }
}

// ---------------------------------------------------------------------------
// SplinePath
// ---------------------------------------------------------------------------

void SplinePath::AddKey(float x, float y, float z, const float* quad, float value1, float value2, float tension,
                        float continuity, float bias, float time) {
  SplineKey key;
  key.Position = D3DXVECTOR3(x, y, z);
  if (quad) std::copy(quad, quad + 4, key.Quad);
  key.Value1 = value1;
  key.Value2 = value2;
  key.Tension = tension;
  key.Continuity = continuity;
  key.Bias = bias;
  // An explicit time is stored without an order check, though Evaluate's search relies on
  // increasing times. After a key at 5, a time of 0 gives 6.
  if (time == 0.0f) time = m_keys.empty() ? 0.0f : m_keys.back().Time + 1.0f;
  key.Time = time;
  m_keys.push_back(key);
}

float SplinePath::GetStartTime() const { return m_keys.empty() ? 0.0f : m_keys.front().Time; }

float SplinePath::GetEndTime() const { return m_keys.empty() ? 0.0f : m_keys.back().Time; }

void SplinePath::BuildTangents() {
  size_t n = m_keys.size();
  if (n < 2) return;
  // The end keys have one neighbour, so their single tangent is the plain chord; tension,
  // continuity and bias have no effect there.
  m_keys[0].OutTangent = m_keys[1].Position - m_keys[0].Position;
  m_keys[n - 1].InTangent = m_keys[n - 1].Position - m_keys[n - 2].Position;
  for (size_t i = 1; i + 1 < n; ++i) {
    SplineKey& k = m_keys[i];
    const D3DXVECTOR3& prev = m_keys[i - 1].Position;
    const D3DXVECTOR3& next = m_keys[i + 1].Position;
    // With all three parameters at 0 both tangents are (next - prev) / 2: for x values 0, 2 and 6,
    // g is 2, m is 1 and the tangent 3. Continuity 1 splits them into 4 out and 2 in, a corner,
    // and tension 1 makes both zero. Key times play no part.
    D3DXVECTOR3 g = (k.Position - prev) * (1.0f + k.Bias);
    D3DXVECTOR3 m = ((next - k.Position) * (1.0f - k.Bias) - g) / 2.0f;
    k.OutTangent = (m * (1.0f + k.Continuity) + g) * (1.0f - k.Tension);
    k.InTangent = (m * (1.0f - k.Continuity) + g) * (1.0f - k.Tension);
  }
}

void SplinePath::Evaluate(D3DXVECTOR3& outPosition, float time, float* outQuad, float* outValue1,
                          float* outValue2) const {
  time = std::min(time, GetEndTime());
  time = std::max(time, GetStartTime());
  size_t i = 0;
  bool found = false;
  // The first matching segment wins, so a time exactly on an inner key is evaluated as the end of
  // the earlier segment.
  for (; i + 1 < m_keys.size(); ++i) {
    if (m_keys[i].Time <= time && time <= m_keys[i + 1].Time) {
      found = true;
      break;
    }
  }
  if (!found) {
    outPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return;
  }
  const SplineKey& a = m_keys[i];
  const SplineKey& b = m_keys[i + 1];
  float span = b.Time - a.Time;
  // Two keys with equal times would divide by zero; s = 0 then gives the first one.
  float s = span != 0.0f ? (time - a.Time) / span : 0.0f;
  if (outQuad)
    for (int k = 0; k < 4; ++k) outQuad[k] = a.Quad[k] + (b.Quad[k] - a.Quad[k]) * s;
  if (outValue1) *outValue1 = a.Value1 + (b.Value1 - a.Value1) * s;
  if (outValue2) *outValue2 = a.Value2 + (b.Value2 - a.Value2) * s;
  // These are the cubic Hermite weights: s = 0 gives a's position and s = 1 gives b's. At s = 0.5
  // the positions weigh 0.5 each and the tangents 0.125 and -0.125.
  float s2 = s * s, s3 = s2 * s;
  outPosition = a.Position * (2.0f * s3 - 3.0f * s2 + 1.0f) + a.OutTangent * (s3 - 2.0f * s2 + s) +
                b.Position * (3.0f * s2 - 2.0f * s3) + b.InTangent * (s3 - s2);
}

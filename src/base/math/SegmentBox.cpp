/*
 * Prepares a segment for box overlap tests and works on single faces of eight-corner boxes.
 * MakeSegmentBox stores the half vector and its absolute values once, so SegmentMissesBox can test
 * many boxes without a square root. The face functions both take their corners from
 * kBoxFaceCorners.
 */
#include "base/math/SegmentBox.h"

void MakeSegmentBox(SegmentBox& out, const D3DXVECTOR3& start, const D3DXVECTOR3& end) {
  out.start = start;
  const D3DXVECTOR3 delta = end - start;
  out.length = D3DXVec3Length(&delta);
  // A zero-length segment gets a zero direction, so it acts as a point at start.
  if (out.length > 0.0f)
    out.direction = delta / out.length;
  else
    out.direction = D3DXVECTOR3(0, 0, 0);
  out.half = out.direction * 0.5f * out.length;
  out.absHalf = D3DXVECTOR3(std::fabs(out.half.x), std::fabs(out.half.y), std::fabs(out.half.z));
  out.centre = start + out.half;
}

namespace {

D3DXVECTOR3 BoxCorner(const float* corners, int k) { return D3DXVECTOR3(corners + 3 * k); }

}  // namespace

D3DXVECTOR3 BoxFaceNormal(const float* corners, int face) {
  const int* f = kBoxFaceCorners[face];
  const D3DXVECTOR3 a = BoxCorner(corners, f[0]);
  const D3DXVECTOR3 ca = BoxCorner(corners, f[2]) - a, ba = BoxCorner(corners, f[1]) - a;
  D3DXVECTOR3 n;
  D3DXVec3Cross(&n, &ca, &ba);
  D3DXVec3Normalize(&n, &n);
  return n;
}

bool RayHitsBoxFace(const float* corners, int face, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                    float* distance) {
  const int* f = kBoxFaceCorners[face];
  const D3DXVECTOR3 a = BoxCorner(corners, f[0]), b = BoxCorner(corners, f[1]), c = BoxCorner(corners, f[2]),
                    d = BoxCorner(corners, f[3]);
  // Triangle two runs just when the first is missed. The distance counts in lengths of direction,
  // so it is a true distance for a unit vector.
  return D3DXIntersectTri(&a, &b, &c, &origin, &direction, nullptr, nullptr, distance) ||
         D3DXIntersectTri(&d, &c, &b, &origin, &direction, nullptr, nullptr, distance);
}

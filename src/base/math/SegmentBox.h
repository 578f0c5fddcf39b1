// A segment prepared for separating-axis tests against axis-aligned boxes,
// and rays against the faces of boxes given by their eight corners.
#pragma once

#include <cmath>

#include "base/winapi/d3dx_math.h"

struct SegmentBox {
  D3DXVECTOR3 start{};
  D3DXVECTOR3 direction{};    // unit
  D3DXVECTOR3 absHalf{};      // |end - start| / 2 per axis
  D3DXVECTOR3 half{};         // (end - start) / 2
  D3DXVECTOR3 centre{};       // start + half
  float length = 0;
};

void MakeSegmentBox(SegmentBox& out, const D3DXVECTOR3& start, const D3DXVECTOR3& end);
// Separating-axis test of a segment against an axis-aligned box given by
// centre and half extents: true when they are apart.
inline bool SegmentMissesBox(const SegmentBox& s, const D3DXVECTOR3& b, const D3DXVECTOR3& r) {
  const float tx = s.centre.x - b.x, ty = s.centre.y - b.y, tz = s.centre.z - b.z;
  const D3DXVECTOR3& h = s.half;
  const D3DXVECTOR3& e = s.absHalf;
  if (std::fabs(tx) > r.x + e.x || std::fabs(ty) > r.y + e.y || std::fabs(tz) > r.z + e.z) return true;
  if (std::fabs(h.y * tz - h.z * ty) > r.y * e.z + r.z * e.y) return true;
  if (std::fabs(h.z * tx - h.x * tz) > r.x * e.z + r.z * e.x) return true;
  if (std::fabs(h.x * ty - h.y * tx) > r.x * e.y + r.y * e.x) return true;
  return false;
}

// The six faces of a box given by its eight corners, corner k taking +x for
// bit 4, +y for bit 2 and +z for bit 1 (the order every bone box, model box
// and level box keeps): the corners (a, b, c, d) of the faces -x, +y, +x,
// -y, -z, +z, each face split into the triangles (a, b, c) and (d, c, b).
// (c - a) x (b - a) points out of the box.
constexpr int kBoxFaceCorners[6][4] = {{3, 1, 2, 0}, {6, 7, 2, 3}, {6, 4, 7, 5},
                                       {5, 4, 1, 0}, {2, 0, 6, 4}, {7, 5, 3, 1}};

// The outward unit normal of face `face` of the box whose eight corners are
// `corners` (24 floats); zero for a flat face.
D3DXVECTOR3 BoxFaceNormal(const float* corners, int face);
// The ray against face `face`: its first triangle, else its second (either
// side of the face); the distance along the ray of the hit in *distance.
bool RayHitsBoxFace(const float* corners, int face, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                    float* distance);

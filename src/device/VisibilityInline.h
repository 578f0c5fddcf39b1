// Small inline pieces the visibility tests share: the p-vertex and n-vertex
// values of a box against a plane and the active range of the plane block.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/winapi/d3dx_math.h"
#include "device/CameraState.h"
#include "device/ViewFrustum.h"

namespace vis {

// The value at the corner that makes a*x + b*y + c*z largest (p-vertex) and
// smallest (n-vertex), with the corner chosen by the coefficient signs.
inline float PValue(const D3DXPLANE& p, const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  return p.a * (p.a >= 0.0f ? mx.x : mn.x) + p.b * (p.b >= 0.0f ? mx.y : mn.y) +
         p.c * (p.c >= 0.0f ? mx.z : mn.z) + p.d;
}
inline float NValue(const D3DXPLANE& p, const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  return p.a * (p.a >= 0.0f ? mn.x : mx.x) + p.b * (p.b >= 0.0f ? mn.y : mx.y) +
         p.c * (p.c >= 0.0f ? mn.z : mx.z) + p.d;
}
// The same for a ViewFrustum plane, with the corner chosen by its flags.
inline float PValueFlags(const D3DXPLANE& p, uint32_t flags, const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  return p.a * ((flags & 1) ? mn.x : mx.x) + p.b * ((flags & 2) ? mn.y : mx.y) + p.c * ((flags & 4) ? mn.z : mx.z) +
         p.d;
}
inline float NValueFlags(const D3DXPLANE& p, uint32_t flags, const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  return p.a * ((flags & 1) ? mx.x : mn.x) + p.b * ((flags & 2) ? mx.y : mn.y) + p.c * ((flags & 4) ? mx.z : mn.z) +
         p.d;
}
inline float PointValue(const D3DXPLANE& p, const float* v) { return p.a * v[0] + p.b * v[1] + p.c * v[2] + p.d; }

// Wholly on the negative side of a block plane: the sign bit of the p-vertex
// value, so that -0.0 counts as outside.
inline bool OutsideSlot(const PlaneSlot& s, const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  return std::signbit(PValue(s.plane, mn, mx));
}

// Every plane of the frustum at first slot j has its p-vertex value <= 0:
// the box lies in the region the portal hides.
inline bool HiddenByFrustum(const PlaneSlot* f, const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  for (int i = 0; i < 5; ++i)
    if (PValue(f[i].plane, mn, mx) > 0.0f) return false;
  return true;
}

// The first steps of the box tests (box as max, min): -1 when one of the six
// planes hides the box, 1 when a mirror plane of a mirror view does (reported
// as visible), else 0 with crossing set when the box crosses a plane.
inline int ViewAndMirror(const ViewFrustum& f, const D3DXVECTOR3& mx, const D3DXVECTOR3& mn, bool* crossing) {
  *crossing = false;
  for (int i = 0; i < 6; ++i) {
    if (PValueFlags(f.planes[i], f.cornerFlags[i], mn, mx) < 0.0f) return -1;
    if (NValueFlags(f.planes[i], f.cornerFlags[i], mn, mx) < 0.0f) *crossing = true;
  }
  if (!MainPassFlag && VisibilityPlanes.size() >= kPortalSlotBase)
    for (uint32_t s = kMirrorSlot; s < kMirrorSlot + 5; ++s)
      if (OutsideSlot(VisibilityPlanes[s], mn, mx)) return 1;
  return 0;
}

}  // namespace vis

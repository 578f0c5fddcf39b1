/*
 * Answers whether boxes, spheres, point lists and quads can be seen, first against the view planes
 * and then against portal frustums, each of which hides what lies wholly within it. Most tests
 * read the shared plane block; the ViewFrustum methods for spheres and points use the object's own
 * six planes. Without a plane block the tests that need it treat everything as in view. The baking
 * variants pass results on through shared words: BoxInViewForBaking sets CellInsideWord for
 * CellBoxInViewForBaking, which sets NodeInsideWord and the frustum states for
 * SpanInViewForBaking.
 */
#include "scene/visibility/Visibility.h"

#include <algorithm>
#include <cmath>

#include "core/ConsoleVars.h"
#include "device/ViewFrustum.h"
#include "device/VisibilityInline.h"
#include "world/LevelMapFile.h"
#include "world/WorldLights.h"
#include "scene/WorldDraw.h"
#include "effects/VisualEffects.h"
#include "device/TextureTables.h"
#include "scene/FixedFrame.h"
#include "scene/FixedCamera.h"
#include "effects/DynamicLights.h"
#include "device/DeviceObjects.h"

using vis::HiddenByFrustum;
using vis::NValue;
using vis::OutsideSlot;
using vis::PointValue;
using vis::PValue;

namespace {

bool PortalsOn() { return cv::portals != 0; }
bool HaveBlock() { return VisibilityPlanes.size() >= kPortalSlotBase; }

// The active planes: slots 0-10 during a mirror view, else 5-10.
uint32_t FirstActive() { return MainPassFlag ? kViewSlot : kMirrorSlot; }

const PlaneSlot* FrameFrustum(uint32_t k) { return &VisibilityPlanes[kPortalSlotBase + 5 * k]; }
// Needs HaveBlock() first, since the unsigned subtraction would wrap round on a shorter block. The
// smaller of the two counts wins, so FrameFrustum never reaches past the last complete group of
// five slots.
uint32_t FrameFrustums() {
  return std::min<uint32_t>(PortalFrameCount, uint32_t((VisibilityPlanes.size() - kPortalSlotBase) / 5));
}
uint32_t CameraFrustums() { return std::min<uint32_t>(CameraPortalCount, uint32_t(CameraPortalList.size() / 5)); }

// Some unskipped frustum of the frame list hides what `hidden` tests.
template <class Hidden>
bool AnyFramePortalHides(Hidden hidden) {
  const uint32_t n = FrameFrustums();
  for (uint32_t k = 0; k < n; ++k) {
    const PlaneSlot* f = FrameFrustum(k);
    if (!f[0].skip && hidden(f)) return true;
  }
  return false;
}

const float* PointAt(const float* points, int i, int strideBytes) {
  return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(points) + size_t(i) * strideBytes);
}

// Some point lies above the slot's point term.
bool AnyPointAbove(const PlaneSlot& s, const float* points, int count, int strideBytes) {
  for (int i = 0; i < count; ++i) {
    const float* v = PointAt(points, i, strideBytes);
    if (s.plane.a * v[0] + s.plane.b * v[1] + s.plane.c * v[2] > s.pointTerm) return true;
  }
  return false;
}

// Every point has a value <= 0 for all five planes of the frustum.
bool PointsHiddenByFrustum(const PlaneSlot* f, const float* points, int count, int strideBytes) {
  for (int i = 0; i < count; ++i) {
    const float* v = PointAt(points, i, strideBytes);
    for (int p = 0; p < 5; ++p)
      if (PointValue(f[p].plane, v) > 0.0f) return false;
  }
  return true;
}

bool PointsInPlanes(uint32_t first, uint32_t last, const float* points, int count, int strideBytes) {
  // Different points may satisfy different planes, so a set that passes can still lie outside near
  // a corner of the view. A set that fails lies wholly beyond one plane and is surely out; an
  // empty one fails as well.
  for (uint32_t s = first; s <= last; ++s)
    if (!AnyPointAbove(VisibilityPlanes[s], points, count, strideBytes)) return false;
  return true;
}

bool SphereOutsideActive(const D3DXVECTOR3& c, float radius) {
  for (uint32_t s = FirstActive(); s <= kViewTop; ++s)
    if (PointValue(VisibilityPlanes[s].plane, &c.x) < -radius) return true;
  return false;
}

// The box lies wholly inside view planes 5-10 (n-vertex value positive).
bool InsideViewPlanes(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  for (uint32_t s = kViewSlot; s <= kViewTop; ++s)
    if (!(NValue(VisibilityPlanes[s].plane, mn, mx) > 0.0f)) return false;
  return true;
}

bool OutsideActive(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  for (uint32_t s = FirstActive(); s <= kViewTop; ++s)
    if (OutsideSlot(VisibilityPlanes[s], mn, mx)) return true;
  return false;
}

// Strictly inside the frustum: the p-vertex value is negative for all five.
bool StrictlyHiddenByFrustum(const PlaneSlot* f, const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  // Written as a negated comparison, so a value of exactly 0 already means not hidden.
  for (int i = 0; i < 5; ++i)
    if (!(PValue(f[i].plane, mn, mx) < 0.0f)) return false;
  return true;
}

}  // namespace

// --- ViewFrustum tests -------------------------------------------------------

int FrameBoxVisible(const ViewFrustum& frustum, const D3DXVECTOR3& mx, const D3DXVECTOR3& mn) {
  bool crossing;
  const int r = vis::ViewAndMirror(frustum, mx, mn, &crossing);
  if (r < 0) return 0;
  if (r > 0) return 1;
  // Only a box the planes left undecided gets here, and a single frustum that holds all of it is
  // enough to hide it.
  if (PortalsOn() && HaveBlock() &&
      AnyFramePortalHides([&](const PlaneSlot* f) { return HiddenByFrustum(f, mn, mx); }))
    return 0;
  return crossing ? 2 : 1;
}

int ViewFrustum::BoxVisibleThroughPortals(const D3DXVECTOR3& mx, const D3DXVECTOR3& mn,
                                          const std::vector<uint32_t>* skipList) const {
  if (!PortalsOn() || !HaveBlock()) return 1;
  const uint32_t n = FrameFrustums();
  for (uint32_t k = 0; k < n; ++k) {
    const PlaneSlot* f = FrameFrustum(k);
    // A listed slot number marks a frustum already known to hide nothing in this box, so leaving
    // it out saves work without changing the answer.
    if (f[0].skip || IsInSkipList(kPortalSlotBase + 5 * k, skipList)) continue;
    if (HiddenByFrustum(f, mn, mx)) return 0;
  }
  return 1;
}

bool ViewFrustum::ContainsSphere(const D3DXVECTOR3& c, float radius) const {
  // The sphere need only reach the inner side of each plane, not lie wholly inside: a centre at -3
  // with radius 5 passes, at -6 it fails.
  for (int i = 0; i < 6; ++i)
    if (!(PointValue(planes[i], &c.x) + radius >= 0.0f)) return false;
  return true;
}

int ViewFrustum::PointsInView(const float* points, int count) const {
  for (int i = 0; i < 6; ++i) {
    // Stays true when count is 0, so an empty list answers 0, not in view.
    bool allOutside = true;
    for (int p = 0; p < count && allOutside; ++p)
      if (!(PointValue(planes[i], points + 3 * p) < 0.0f)) allOutside = false;
    if (allOutside) return 0;
  }
  return 1;
}

// --- Tests against the plane block -----------------------------------------

int IsBoxOutsideView(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  // The answer runs the other way from the sphere and point tests: 1 means outside or hidden, and
  // 0 means the box stays.
  if (!HaveBlock()) return 0;
  if (OutsideActive(mn, mx)) return 1;
  if (PortalsOn() && AnyFramePortalHides([&](const PlaneSlot* f) { return HiddenByFrustum(f, mn, mx); }))
    return 1;
  return 0;
}

int SphereInView(const D3DXVECTOR3& c, float radius) {
  if (!HaveBlock()) return 1;
  if (SphereOutsideActive(c, radius)) return 0;
  if (PortalsOn() && AnyFramePortalHides([&](const PlaneSlot* f) {
        for (int p = 0; p < 5; ++p)
          if (!(PointValue(f[p].plane, &c.x) < -radius)) return false;
        return true;
      }))
    return 0;
  return 1;
}

int SphereInViewNear(const float centre[3], float radius) {
  if (!HaveBlock()) return 1;
  const D3DXVECTOR3 c(centre);
  if (SphereOutsideActive(c, radius)) return 0;
  if (!PortalsOn()) return 1;
  // The four points lie along the portal's diagonals. For a square portal they form a square
  // around the sphere's outline: radius 10 puts them 14.14 from the centre and the sides 10 away.
  const float h = radius * std::sqrt(2.0f);
  const uint32_t n = CameraFrustums();
  for (uint32_t k = 0; k < n; ++k) {
    const PlaneSlot* f = &CameraPortalList[5 * k];
    // The diagonals come from the portal itself, so a frustum without one cannot be tested here.
    if (!f[0].portal) continue;
    const MapPortal& portal = *f[0].portal;
    D3DXVECTOR3 u = D3DXVECTOR3(portal.corners[2]) - D3DXVECTOR3(portal.corners[0]);
    D3DXVECTOR3 v = D3DXVECTOR3(portal.corners[3]) - D3DXVECTOR3(portal.corners[1]);
    D3DXVec3Normalize(&u, &u);
    D3DXVec3Normalize(&v, &v);
    const D3DXVECTOR3 points[4] = {c - u * h, c + v * h, c + u * h, c - v * h};
    if (PointsHiddenByFrustum(f, &points[0].x, 4, sizeof(D3DXVECTOR3))) return 0;
  }
  return 1;
}

bool PointListInViewPlanes(const float* points, int count, int strideBytes) {
  if (!HaveBlock()) return true;
  return PointsInPlanes(FirstActive(), kViewTop, points, count, strideBytes);
}

int PointListInView(const float* points, int count, int strideBytes) {
  if (!PointListInViewPlanes(points, count, strideBytes)) return 0;
  if (PortalsOn() && HaveBlock()) {
    const uint32_t n = CameraFrustums();
    for (uint32_t k = 0; k < n; ++k)
      if (PointsHiddenByFrustum(&CameraPortalList[5 * k], points, count, strideBytes)) return 0;
  }
  return 1;
}

int QuadInView(const float corners[4][3]) {
  if (!HaveBlock()) return 1;
  // Takes view planes 5-10 even during a mirror view, while QuadInViewPlanes starts at
  // FirstActive() and asks no portals.
  if (!PointsInPlanes(kViewSlot, kViewTop, &corners[0][0], 4, 12)) return 0;
  return AnyFramePortalHides([&](const PlaneSlot* f) { return PointsHiddenByFrustum(f, &corners[0][0], 4, 12); })
             ? 0
             : 1;
}

int QuadInViewPlanes(const float corners[4][3]) {
  if (!HaveBlock()) return 1;
  return PointsInPlanes(FirstActive(), kViewTop, &corners[0][0], 4, 12) ? 1 : 0;
}

int BoxOutsidePlanes(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx, const PlaneSlot* planes, int count) {
  for (int i = 0; i < count; ++i)
    if (OutsideSlot(planes[i], mn, mx)) return 1;
  return 0;
}

bool IsInSkipList(uint32_t slotNumber, const std::vector<uint32_t>* list) {
  if (!list) return false;
  for (uint32_t s : *list)
    if (s == slotNumber) return true;
  return false;
}

// --- Baking variants ---------------------------------------------------------

int SpanInViewForBaking(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  if (!HaveBlock()) return 0;
  // Answers 1 for hidden and 0 for kept. The plane tests are spared when the enclosing node was
  // found wholly inside the view planes.
  if (!NodeInsideWord) {
    if (OutsideActive(mn, mx)) return 1;
    BakeStateWord = 0;
  }
  if (cv::portals == 1) {
    const uint32_t n = FrameFrustums();
    for (uint32_t k = 0; k < n; ++k) {
      const PlaneSlot* f = FrameFrustum(k);
      // A non-zero state comes from CellBoxInViewForBaking: the enclosing box lies wholly in front
      // of one of the frustum's planes, so nothing inside it can be hidden there.
      if (f[0].skip || f[0].state) continue;
      if (StrictlyHiddenByFrustum(f, mn, mx)) return 1;
    }
  }
  return 0;
}

int BoxInViewForBaking(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  if (!HaveBlock()) return 0;
  if (OutsideActive(mn, mx)) return 1;
  BakeStateWord = 0;
  if (PortalsOn()) {
    const uint32_t n = FrameFrustums();
    for (uint32_t k = 0; k < n; ++k) {
      PlaneSlot* f = &VisibilityPlanes[kPortalSlotBase + 5 * k];
      if (f[0].skip) continue;
      // Clears the state an earlier box left, which would otherwise make SpanInViewForBaking pass
      // over this frustum.
      f[0].state = 0;
      if (StrictlyHiddenByFrustum(f, mn, mx)) return 1;
    }
  }
  // Reached only by a box that is not hidden. CellBoxInViewForBaking reads the word to spare its
  // plane tests, so the boxes given to it next must lie inside this one.
  CellInsideWord = InsideViewPlanes(mn, mx) ? 1 : 0;
  return 0;
}

int CellBoxInViewForBaking(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
  if (!HaveBlock()) return 0;
  if (!CellInsideWord && OutsideActive(mn, mx)) {
    BakeStateWord = 0;
    return 1;
  }
  if (PortalsOn()) {
    const uint32_t n = FrameFrustums();
    for (uint32_t k = 0; k < n; ++k) {
      PlaneSlot* f = &VisibilityPlanes[kPortalSlotBase + 5 * k];
      if (f[0].skip) continue;
      f[0].state = 0;
      if (StrictlyHiddenByFrustum(f, mn, mx)) {
        BakeStateWord = 1;
        return 1;
      }
      for (int p = 0; p < 5; ++p)
        if (NValue(f[p].plane, mn, mx) > 0.0f) {
          // One plane with the whole box in front of it is enough, so the remaining planes need no
          // test.
          f[0].state = 1;
          break;
        }
    }
  }
  if (BakeStateWord != 1) NodeInsideWord = InsideViewPlanes(mn, mx) ? 1 : 0;
  return int(BakeStateWord);
}

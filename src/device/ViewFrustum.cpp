/*
 * Turns a view-projection matrix into plane sets that culling code tests boxes against, and owns
 * the shared globals that hold them. One path fills a frustum record with planes, sign words and
 * corners. The other writes normalised planes into the slot block, whose five mirror slots start
 * out hiding nothing. Rebuilds of the shared state hold the exclusive lock, and two hooks bound at
 * start-up let other modules extend the box test and the rebuild.
 */
#include "device/ViewFrustum.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9.h"
#include "device/CameraState.h"
#include "device/RenderDevice.h"
#include "device/VisibilityInline.h"

ViewFrustum FrameViewFrustum{};
std::vector<PlaneSlot> VisibilityPlanes;
std::vector<PlaneSlot> CameraPortalList;
uint32_t PortalFrameCount = 0;
uint32_t CameraPortalCount = 0;
uint8_t VisibilityMode = 0;
uint32_t CellInsideWord = 0;
uint32_t NodeInsideWord = 0;
uint32_t BakeStateWord = 0;
std::shared_mutex VisibilityLock;

namespace {

// The map cells' clearing of their skip lists (bound at start-up).
void (*g_clearCellSkipLists)() = nullptr;
// The frame's full box test (bound at start-up).
int (*g_frustumBoxTest)(const ViewFrustum&, const D3DXVECTOR3&, const D3DXVECTOR3&) = nullptr;

// Adds or subtracts two matrix columns. For a row vector p, clip x is p·c1 and clip w is p·c4, so
// c4 - c1 is the plane w - x >= 0, the right side of the view.
D3DXPLANE Combine(const float* a, const float* b, float sign) {
  return D3DXPLANE(a[0] + sign * b[0], a[1] + sign * b[1], a[2] + sign * b[2], a[3] + sign * b[3]);
}

// Divides d along with the normal, so plane values become true distances. A zero normal is left as
// it is to avoid dividing by zero.
void NormaliseByNormal(D3DXPLANE& p) {
  const float length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
  if (length > 0.0f) p /= length;
}

// Zero, denormal or not finite: the exponent bits are all clear or all set.
bool DegenerateFloat(float t) {
  uint32_t bits;
  std::memcpy(&bits, &t, 4);
  const uint32_t exponent = bits & 0x7F800000u;
  return exponent == 0 || exponent == 0x7F800000u;
}

PlaneSlot MakeSlot(const D3DXPLANE& p) {
  PlaneSlot s;
  s.plane = p;
  s.pointTerm = -p.d;
  return s;
}

}  // namespace

void ViewFrustum::SetFromMatrix(const D3DXMATRIX& m) {
  const float c1[4] = {m._11, m._21, m._31, m._41}, c2[4] = {m._12, m._22, m._32, m._42},
              c3[4] = {m._13, m._23, m._33, m._43}, c4[4] = {m._14, m._24, m._34, m._44};
  planes[0] = Combine(c4, c1, -1.0f);
  planes[1] = Combine(c4, c1, 1.0f);
  planes[2] = Combine(c4, c2, -1.0f);
  planes[3] = Combine(c4, c2, 1.0f);
  planes[4] = Combine(c4, c3, -1.0f);
  planes[5] = Combine(c4, c3, 1.0f);
  for (int i = 0; i < 6; ++i) {
    NormaliseByNormal(planes[i]);
    // The signs select box corners later without new comparisons: a normal of (-0.6, 0, 0.8) gives
    // word 1.
    cornerFlags[i] = (planes[i].a < 0.0f ? 1u : 0u) | (planes[i].b < 0.0f ? 2u : 0u) | (planes[i].c < 0.0f ? 4u : 0u);
  }
  for (int k = 0; k < 8; ++k) {
    D3DXVECTOR3 point;
    // Corner 5 (binary 101) is where far, top and right meet. If the three planes have no single
    // meeting point, the corner keeps its previous value.
    if (IntersectThreePlanes(planes[(k & 1) ? 4 : 5], planes[(k & 2) ? 3 : 2], planes[(k & 4) ? 0 : 1], &point))
      corners[k] = point;
  }
}

void SetCellSkipListsReset(void (*clear)()) { g_clearCellSkipLists = clear; }

void SetFrustumBoxTest(int (*test)(const ViewFrustum&, const D3DXVECTOR3&, const D3DXVECTOR3&)) {
  g_frustumBoxTest = test;
}

int ViewFrustum::IsBoxVisible(const D3DXVECTOR3& mx, const D3DXVECTOR3& mn) const {
  if (g_frustumBoxTest) return g_frustumBoxTest(*this, mx, mn);
  return IsBoxInside(mx, mn);
}

int ViewFrustum::IsBoxInside(const D3DXVECTOR3& mx, const D3DXVECTOR3& mn) const {
  bool crossing;
  const int r = vis::ViewAndMirror(*this, mx, mn, &crossing);
  // A mirror plane that excludes the box yields 1, not 0, so such a box still counts as visible.
  if (r) return r < 0 ? 0 : 1;
  return crossing ? 2 : 1;
}

void ViewFrustum::SetFromMatrixForFrame(const D3DXMATRIX& m) {
  SetFromMatrix(m);
  // The lists were filled by tests against the previous planes, so they go stale as soon as the
  // planes change.
  if (g_clearCellSkipLists) g_clearCellSkipLists();
}

int IntersectThreePlanes(const D3DXPLANE& p1, const D3DXPLANE& p2, const D3DXPLANE& p3, D3DXVECTOR3* out) {
  const D3DXVECTOR3 e1(p1.a, p1.b, p1.c), e2(p2.a, p2.b, p2.c), e3(p3.a, p3.b, p3.c);
  D3DXVECTOR3 c23, c31, c12;
  D3DXVec3Cross(&c23, &e2, &e3);
  D3DXVec3Cross(&c31, &e3, &e1);
  D3DXVec3Cross(&c12, &e1, &e2);
  // The triple product of the normals is zero when they are linearly dependent, for example with
  // two parallel planes; out is then left untouched. For x = 2, y = 3, z = 4 the d values are -2,
  // -3, -4 and t is 1, which gives the point (2, 3, 4).
  const float t = D3DXVec3Dot(&e1, &c23);
  if (DegenerateFloat(t)) return 0;
  const D3DXVECTOR3 sum = c23 * p1.d + c31 * p2.d + c12 * p3.d;
  out->x = -sum.x / t;
  out->y = -sum.y / t;
  out->z = -sum.z / t;
  return 1;
}

void AllocateVisibilityPlanes(uint32_t portalCount) {
  std::unique_lock<std::shared_mutex> lock(VisibilityLock);
  // Three portals give 11 + 15 = 26 slots.
  VisibilityPlanes.assign(kPortalSlotBase + size_t(portalCount) * 5, PlaneSlot());
  // Mirror slots that keep everything until a mirror view writes them.
  for (uint32_t i = 0; i < 5; ++i) VisibilityPlanes[kMirrorSlot + i] = MakeSlot(D3DXPLANE(0, 0, 0, 1));
  CameraPortalList.assign(size_t(portalCount) * 5, PlaneSlot());
  PortalFrameCount = CameraPortalCount = 0;
}

void KeepAllInMirrorSlots() {
  std::unique_lock<std::shared_mutex> lock(VisibilityLock);
  if (VisibilityPlanes.size() < kMirrorSlot + 5) return;
  // With a zero normal and d = 1 the p-vertex value is 1 for any finite box, so no box is found
  // outside.
  for (uint32_t i = 0; i < 5; ++i) VisibilityPlanes[kMirrorSlot + i] = MakeSlot(D3DXPLANE(0, 0, 0, 1));
}

void SetViewFrustumFromMatrix(const D3DXMATRIX& m) {
  // The lock is not recursive, so the skip-list hook called below must not take it again.
  std::unique_lock<std::shared_mutex> lock(VisibilityLock);
  FrameViewFrustum.SetFromMatrixForFrame(m);
  PortalFrameCount = 0;
  // Without an allocated block the frustum record is still updated, but the view slots and the
  // camera eye keep their old values.
  if (VisibilityPlanes.size() < kPortalSlotBase) return;
  const float c1[4] = {m._11, m._21, m._31, m._41}, c2[4] = {m._12, m._22, m._32, m._42},
              c3[4] = {m._13, m._23, m._33, m._43}, c4[4] = {m._14, m._24, m._34, m._44};
  const D3DXPLANE planes[6] = {Combine(c4, c3, 1.0f), Combine(c4, c3, -1.0f), Combine(c4, c2, 1.0f),
                               Combine(c4, c2, -1.0f), Combine(c4, c1, -1.0f), Combine(c4, c1, 1.0f)};
  for (int i = 0; i < 6; ++i) {
    D3DXPLANE p;
    D3DXPlaneNormalize(&p, &planes[i]);
    VisibilityPlanes[kViewSlot + i] = MakeSlot(p);
  }
  const D3DXPLANE& n = VisibilityPlanes[kViewNear].plane;
  CameraState.eye[0] = -n.d * n.a;
  CameraState.eye[1] = -n.d * n.b;
  CameraState.eye[2] = -n.d * n.c;
}


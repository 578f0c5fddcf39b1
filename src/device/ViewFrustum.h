// The plane sets every renderer culls against: the frame's view frustum
// (six normalised planes from view x projection, with corner-selection words
// and corner points), the visibility plane block of the main map (five
// mirror planes, six world-space view planes built from the eye and the
// field of view, then one five-plane frustum per map portal that hides what
// lies behind it) and the camera portal list of the worker's tests. The
// frame builds them from the camera and the map's portals (FrameVisibility.h).
//
// Building runs on the main thread; the game worker's culling reads the
// planes and lists. A reader on another thread holds a VisibilityReadScope
// for the length of its job; the rebuilds take the same lock exclusively,
// so a job never sees half a rebuild.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <vector>

#include "base/winapi/d3dx_math.h"

struct MapPortal;
struct CellSkipLists;

// One frustum: plane i keeps a point p inside when a*px + b*py + c*pz + d >= 0.
// Planes: 0 right, 1 left, 2 top, 3 bottom, 4 far, 5 near; (a, b, c) unit.
struct ViewFrustum {
  D3DXPLANE planes[6];
  // Per plane: bit 0 set when a < 0, bit 1 when b < 0, bit 2 when c < 0.
  uint32_t cornerFlags[6];
  // Corner k: far when bit 0 is set else near, bottom when bit 1 is set else
  // top, right when bit 2 is set else left.
  D3DXVECTOR3 corners[8];

  void SetFromMatrix(const D3DXMATRIX& viewProjection);
  // The same for the frame's record; also empties the cell skip lists.
  void SetFromMatrixForFrame(const D3DXMATRIX& viewProjection);

  // Box tests take (max, min). 0 hidden, 1 wholly inside the six planes,
  // 2 crossing at least one of them.
  // Six planes, the mirror planes during a mirror view, then the frame's
  // portal frustums.
  int IsBoxVisible(const D3DXVECTOR3& max, const D3DXVECTOR3& min) const;
  // Six planes and the mirror planes; no portals.
  int IsBoxInside(const D3DXVECTOR3& max, const D3DXVECTOR3& min) const;
  // The octree variants (they also fill the cell skip lists).
  int ClassifyBox(const D3DXVECTOR3& max, const D3DXVECTOR3& min, CellSkipLists& cell) const;
  int ClassifyBoxMasked(const D3DXVECTOR3& max, const D3DXVECTOR3& min, std::vector<uint32_t>* subList,
                        const CellSkipLists& cell) const;
  // The frame portal list only: 0 hidden, 1 otherwise. Frustums whose first
  // slot number is in skipList (may be null) are not tested.
  int BoxVisibleThroughPortals(const D3DXVECTOR3& max, const D3DXVECTOR3& min,
                               const std::vector<uint32_t>* skipList) const;
  // True unless the sphere lies wholly outside one plane.
  bool ContainsSphere(const D3DXVECTOR3& centre, float radius) const;
  // 0 when every point (3 floats each, packed) is outside one and the same
  // plane, else 1.
  int PointsInView(const float* points, int count) const;
};

// The frame's frustum (shadow split cameras fill records of the same layout).
extern ViewFrustum FrameViewFrustum;
// The map cells bind the clearing of their skip lists, which the frame's
// frustum rebuild (SetFromMatrixForFrame) runs; unbound, nothing is cleared.
void SetCellSkipListsReset(void (*clear)());
// The frame's visibility binds IsBoxVisible's full test (the mirror planes and
// portal frustums besides the six planes); unbound, the six planes and the
// mirror planes.
void SetFrustumBoxTest(int (*test)(const ViewFrustum& frustum, const D3DXVECTOR3& max, const D3DXVECTOR3& min));

// One slot of the visibility plane block.
struct PlaneSlot {
  D3DXPLANE plane{0, 0, 0, 0};
  float pointTerm = 0;  // -d: the point tests compare a*x + b*y + c*z with it
  uint8_t skip = 0;     // portal frustums: the portal's light-portal byte
  uint32_t state = 0;   // first slot of a portal frustum: the baking tests' word
  const MapPortal* portal = nullptr;  // first slot of a portal frustum
};

// Slot numbers of the block.
constexpr uint32_t kMirrorSlot = 0;      // 0-4: mirror plane and its four edges
constexpr uint32_t kViewSlot = 5;        // 5-10: near, left, right, far, bottom, top
constexpr uint32_t kPortalSlotBase = 11;  // 11 + 5k: portal frustum k
constexpr uint32_t kViewNear = 5, kViewLeft = 6, kViewRight = 7, kViewFar = 8, kViewBottom = 9, kViewTop = 10;

// The block of the main map: 11 + 5 x (portal count) slots; empty while no
// map is loaded. The camera portal list: 5 x (portal count) slots.
extern std::vector<PlaneSlot> VisibilityPlanes;
extern std::vector<PlaneSlot> CameraPortalList;
// Number of portal frustums in the frame list (0 when the list is off).
extern uint32_t PortalFrameCount;
// Number of frustums in the camera portal list.
extern uint32_t CameraPortalCount;
// 0 ordinary passes, 2 while the deferred chain rebuilds the visibility with
// light portals, 1 during the rain occlusion pass.
extern uint8_t VisibilityMode;
// Set when the current cell (the baker: box) lies wholly inside the view
// planes, and when the current sub-node (the baker: parent) does.
extern uint32_t CellInsideWord;
extern uint32_t NodeInsideWord;
// Result word of CellBoxInViewForBaking.
extern uint32_t BakeStateWord;

// Sizes the block and the camera list for the portals of the map just read
// (nothing is allocated per frame); an unloaded map empties both.
void AllocateVisibilityPlanes(uint32_t portalCount);

// Frustum and view planes from an arbitrary view-projection matrix; the
// frame list is emptied.
void SetViewFrustumFromMatrix(const D3DXMATRIX& viewProjection);
// 1 and the point where three planes meet, 0 when they have no single point.
int IntersectThreePlanes(const D3DXPLANE& p1, const D3DXPLANE& p2, const D3DXPLANE& p3, D3DXVECTOR3* out);
// Sets the mirror slots back to planes that keep everything (a view that is
// not the main one and not a mirror's, such as a cube capture face).
void KeepAllInMirrorSlots();

// The lock of the hand-over between the main thread's rebuilds and the
// readers on other threads.
extern std::shared_mutex VisibilityLock;
class VisibilityReadScope {
 public:
  VisibilityReadScope() : lock_(VisibilityLock) {}

 private:
  std::shared_lock<std::shared_mutex> lock_;
};

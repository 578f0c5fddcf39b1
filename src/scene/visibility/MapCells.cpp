/*
 * Walks the level map by cells, sub-nodes and polygons and writes the indices of what stays in
 * view as one list per used material. A box found wholly inside the planes spares the plane tests
 * below it. The portal tests note in the skip lists which frustums cannot hide a cell, so its
 * sub-nodes need not try them again. The shadow split and secondary walks use the frustum's planes
 * alone. The main and secondary walks need zeroed triangle counts before them and an unlock of the
 * buffers after them.
 */
#include "scene/visibility/MapCells.h"

#include <algorithm>
#include <cstring>

#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9.h"
#include "effects/DynamicLights.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "device/ViewFrustum.h"
#include "scene/visibility/Visibility.h"
#include "device/VisibilityInline.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "scene/visibility/ZonePortals.h"

CellSkipLists CellSkipListTable[kMapCellCount];

namespace {
// The lists of a map walked besides the main one (the environment map), so
// that walking both in a frame allocates nothing.
CellSkipLists OtherMapSkipLists[kMapCellCount];
// Compared by address: only LevelMaps[0] itself gets the main table, and all other maps share the
// second one.
CellSkipLists* ListsOf(const LevelMap& map) {
  return &map == &LevelMaps[0] ? CellSkipListTable : OtherMapSkipLists;
}
}  // namespace
uint8_t MapCellVisible[kMapCellCount] = {};
uint8_t MapCellInside[kMapCellCount] = {};
D3DXVECTOR3 VisibleLevelMin{0, 0, 0}, VisibleLevelMax{0, 0, 0};
MapWalkCounters MapWalkStats;
ShadowSplitLists ShadowSplitPolygonLists[kShadowSplitCount];

using vis::NValue;
using vis::OutsideSlot;
using vis::PValue;
using vis::ViewAndMirror;

void InitCellLists() {
  for (CellSkipLists& c : CellSkipListTable) {
    std::vector<std::vector<uint32_t>>().swap(c.subLists);
    c.cellList.clear();
  }
}

namespace {

// Throws the old sub-lists away before the resize, so each one starts empty with its own room for
// 256 slot numbers.
void SizeCellLists(const LevelMap& map) {
  CellSkipLists* table = ListsOf(map);
  for (int c = 0; c < kMapCellCount; ++c) {
    CellSkipLists& r = table[c];
    const size_t n = map.cells[c].nodes.size();
    std::vector<std::vector<uint32_t>>().swap(r.subLists);
    r.subLists.resize(n);
    for (auto& l : r.subLists) l.reserve(256);
    r.cellList.clear();
  }
}

// The main walk indexes subLists by a sub-node's position in its cell, so both sizes must agree
// before it starts.
bool ListsFit(const LevelMap& map) {
  const CellSkipLists* table = ListsOf(map);
  for (int c = 0; c < kMapCellCount; ++c)
    if (table[c].subLists.size() != map.cells[c].nodes.size()) return false;
  return true;
}

}  // namespace

void ClearCellLists() { SizeCellLists(LevelMaps[0]); }

// Keeps the sub-lists and their storage for the next walk. Slot numbers are positions in
// VisibilityPlanes, so they lose their meaning once that block is rebuilt.
void ClearCellSkipLists() {
  for (CellSkipLists* table : {CellSkipListTable, OtherMapSkipLists})
    for (int c = 0; c < kMapCellCount; ++c) {
      table[c].cellList.clear();
      for (auto& l : table[c].subLists) l.clear();
    }
}

void AppendToSkipList(uint32_t slotNumber, std::vector<uint32_t>* list) {
  if (list) list->push_back(slotNumber);
}

namespace {

bool PortalsOn() { return cv::portals != 0; }

// The portal classification common to the three octree tests: 0 when a
// frustum hides the box; frustums that can hide nothing inside it go to the
// lists. mask: frustums to leave out (the cell's list), may be null.
template <class Append>
int ClassifyAgainstPortals(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx, const std::vector<uint32_t>* mask,
                           Append append) {
  // Without the fixed slots there are no portal frustums, and the subtraction below would wrap
  // round. With 21 slots and a base of 11 it gives (21 - 11) / 5 = 2 frustums, at slots 11 and 16.
  if (VisibilityPlanes.size() < kPortalSlotBase) return 1;
  const uint32_t n = std::min<uint32_t>(PortalFrameCount, uint32_t((VisibilityPlanes.size() - kPortalSlotBase) / 5));
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t j = kPortalSlotBase + 5 * k;
    const PlaneSlot* f = &VisibilityPlanes[j];
    if (f[0].skip || (mask && IsInSkipList(j, mask))) continue;
    int p = 0;
    for (; p < 5; ++p) {
      // The whole box lies in front of this one plane, so the frustum can hide nothing within it
      // and the boxes inside may skip it.
      if (NValue(f[p].plane, mn, mx) > 0.0f) {
        append(j);
        break;
      }
      // Part of the box sticks out, so this frustum does not hide it. The later planes are not
      // tried, which at worst leaves the frustum unlisted and costs a repeated test.
      if (PValue(f[p].plane, mn, mx) > 0.0f) break;
    }
    // No plane has any part of the box in front of it, so this frustum hides it. Frustums are not
    // combined: a box covered only by two together stays visible.
    if (p == 5) return 0;
  }
  return 1;
}

}  // namespace

// A non-zero r from ViewAndMirror settles the answer without the portals. Otherwise the portals
// are asked, and a box they leave visible answers 2 when it crosses the planes and 1 when it does
// not.
int ViewFrustum::ClassifyBox(const D3DXVECTOR3& mx, const D3DXVECTOR3& mn, CellSkipLists& cell) const {
  bool crossing;
  const int r = ViewAndMirror(*this, mx, mn, &crossing);
  if (r) return r < 0 ? 0 : 1;
  // A noted frustum goes to the cell's list, which masks the sub-node tests, and to all sub-lists,
  // so that each sub-list is complete by itself.
  if (PortalsOn() && !ClassifyAgainstPortals(mn, mx, nullptr, [&](uint32_t j) {
        cell.cellList.push_back(j);
        for (auto& l : cell.subLists) l.push_back(j);
      }))
    return 0;
  return crossing ? 2 : 1;
}

// Works like ClassifyBox but leaves out the frustums the cell has noted, so a sub-node adds only
// its own findings to subList.
int ViewFrustum::ClassifyBoxMasked(const D3DXVECTOR3& mx, const D3DXVECTOR3& mn, std::vector<uint32_t>* subList,
                                   const CellSkipLists& cell) const {
  bool crossing;
  const int r = ViewAndMirror(*this, mx, mn, &crossing);
  if (r) return r < 0 ? 0 : 1;
  if (PortalsOn() &&
      !ClassifyAgainstPortals(mn, mx, &cell.cellList, [&](uint32_t j) { AppendToSkipList(j, subList); }))
    return 0;
  return crossing ? 2 : 1;
}

int ClassifyBoxAgainstPortals(const D3DXVECTOR3& mx, const D3DXVECTOR3& mn, std::vector<uint32_t>* subList,
                              const CellSkipLists& cell) {
  if (!PortalsOn()) return 1;
  return ClassifyAgainstPortals(mn, mx, &cell.cellList, [&](uint32_t j) { AppendToSkipList(j, subList); });
}

namespace {

// Appends one polygon's indices at a write position; returns the new one.
inline uint8_t* PutIndices(uint8_t* w, bool index32, uint32_t v, bool quad) {
  // A quad is two triangles over four consecutive vertices: v = 8 gives 8, 9, 10 and 10, 9, 11. A
  // triangle copies just the first three entries.
  if (index32) {
    uint32_t i[6] = {v, v + 1, v + 2, v + 2, v + 1, v + 3};
    std::memcpy(w, i, quad ? 24 : 12);
    return w + (quad ? 24 : 12);
  }
  uint16_t i[6] = {uint16_t(v), uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 3)};
  std::memcpy(w, i, quad ? 12 : 6);
  return w + (quad ? 12 : 6);
}

// Room for need more indices in the material's locked buffer.
inline bool Fits(const UsedMaterialBuffers& b, const uint8_t* base, uint32_t needBytes) {
  return b.indexWrite && size_t(b.indexWrite - base) + needBytes <= b.indexBytes;
}

// The one-sided byte per used material, gathered once per walk (the walk
// asks it per polygon).
std::vector<uint8_t> OneSidedCache;
// The cache only grows, so entries past this map's buffers may come from another map, and
// CachedOneSided must bound its index by the map. A material number out of range counts as
// two-sided.
void GatherOneSided(const LevelMap& map) {
  if (OneSidedCache.size() < map.buffers.size()) OneSidedCache.resize(map.buffers.size());
  for (size_t u = 0; u < map.buffers.size(); ++u) {
    const uint16_t m = map.usedMaterials[u].material;
    OneSidedCache[u] = m < map.materials.size() && map.materials[m].twoSided == 0;
  }
}
inline bool CachedOneSided(const LevelMap& map, uint32_t used) {
  return used < map.buffers.size() && OneSidedCache[used];
}

bool OneSided(const LevelMap& map, uint32_t used) {
  const uint16_t m = map.usedMaterials[used].material;
  return m < map.materials.size() && map.materials[m].twoSided == 0;
}

// Start addresses of the locked buffers, to bound the writes.
std::vector<uint8_t*> LockedBase;

// Appends a polygon to its material's list of the current pass, locking the
// buffer on the first polygon.
inline void AppendVisible(LevelMap& map, const MapPolygon& p) {
  if (p.material >= map.buffers.size()) return;
  UsedMaterialBuffers& b = map.buffers[p.material];
  // The count was zeroed while the buffer stayed locked, so writing starts again at the locked
  // base. Without this the new indices would land behind those of the earlier pass.
  if (b.indexWrite && b.rendererCounters[0] == 0 && p.material < LockedBase.size()) {
    b.indexWrite = LockedBase[p.material];  // still locked from a pass not unlocked
  } else if (!b.indexWrite) {
    if (!b.indexBuffer) return;
    void* data = nullptr;
    if (FAILED(b.indexBuffer->Lock(0, 0, &data, DefaultLockFlags)) || !data) return;
    b.indexWrite = static_cast<uint8_t*>(data);
    if (LockedBase.size() < map.buffers.size()) LockedBase.resize(map.buffers.size(), nullptr);
    LockedBase[p.material] = b.indexWrite;
    b.rendererCounters[0] = 0;
    MapWalkStats.lockedBuffers++;
  }
  const bool quad = (p.flags & kPolyQuad) != 0;
  const uint32_t bytes = (quad ? 6u : 3u) * (b.index32 ? 4u : 2u);
  // A polygon that does not fit is dropped whole and leaves the counts alone. A quad needs 6 x 2 =
  // 12 bytes with 16-bit indices and 24 with 32-bit ones.
  if (!Fits(b, LockedBase[p.material], bytes)) return;
  b.indexWrite = PutIndices(b.indexWrite, b.index32 != 0, p.bufferOffset, quad);
  b.rendererCounters[0] += quad ? 2 : 1;
  MapWalkStats.vertices += quad ? 4 : 3;
  MapWalkStats.polygons += quad ? 2 : 1;
}

inline void Extend(const PolygonBounds& bounds) {
  VisibleLevelMin.x = std::min(VisibleLevelMin.x, bounds.min.x);
  VisibleLevelMin.y = std::min(VisibleLevelMin.y, bounds.min.y);
  VisibleLevelMin.z = std::min(VisibleLevelMin.z, bounds.min.z);
  VisibleLevelMax.x = std::max(VisibleLevelMax.x, bounds.max.x);
  VisibleLevelMax.y = std::max(VisibleLevelMax.y, bounds.max.y);
  VisibleLevelMax.z = std::max(VisibleLevelMax.z, bounds.max.z);
}

}  // namespace

void ResetVisibleMapPolygons(LevelMap& map) {
  for (UsedMaterialBuffers& b : map.buffers) b.rendererCounters[0] = 0;
}

void UnlockVisibleMapPolygons(LevelMap& map) {
  for (UsedMaterialBuffers& b : map.buffers) {
    if (!b.indexWrite) continue;
    if (b.indexBuffer) b.indexBuffer->Unlock();
    // The null makes AppendVisible lock afresh for the next polygon. The triangle counts stay, for
    // the draws that follow.
    b.indexWrite = nullptr;
  }
}

void MarkDynamicLightsTouchingNode(const MapNode& node) {
  const int32_t count = std::min(DynamicLightCount, kDynamicLightCapacity);
  for (int32_t i = 0; i < count; ++i) {
    DynamicLight& l = DynamicLights[i];
    l.TouchesNode = 0;
    if (!l.Visible) continue;
    const float dx = l.Position[0] - node.centre.x, dy = l.Position[1] - node.centre.y,
                dz = l.Position[2] - node.centre.z;
    // With a squared radius of 100 and a squared half diagonal of 25, the light reaches centres up
    // to a squared distance of 125.
    if (l.RadiusSq + node.halfDiagonalSq >= dx * dx + dy * dy + dz * dz) l.TouchesNode = 1;
  }
}

void CollectVisibleMapPolygons(LevelMap& map) {
  // 1. The visible level box starts inverted, ten times the map's box out.
  VisibleLevelMax = map.boundsMin * 10.0f;
  VisibleLevelMin = map.boundsMax * 10.0f;
  MapWalkStats = MapWalkCounters();
  if (!map.loaded) return;
  GatherOneSided(map);
  if (!ListsFit(map)) SizeCellLists(map);
  const ViewFrustum& frustum = FrameViewFrustum;
  const D3DXVECTOR3 eye(CameraState.eye);
  // Rooms that closed zone portals hide stay out of the shader path's lists.
  const bool zones = NewRendererSwitch && ClosedZonePortalCount() > 0;
  for (int c = 0; c < kMapCellCount; ++c) {
    const MapCell& cell = map.cells[c];
    if (cell.nodes.empty()) continue;
    CellSkipLists& lists = ListsOf(map)[c];
    CellInsideWord = 0;
    MapCellVisible[c] = 0;
    // The marks are cleared before the cell is tested, so a hidden cell keeps none from an earlier
    // walk.
    for (uint32_t n : cell.nodes)
      if (n < map.nodeMarks.size()) map.nodeMarks[n] = 0;
    const int r = frustum.ClassifyBox(cell.max, cell.min, lists);
    if (r == 0) continue;
    if (r == 1) CellInsideWord = 1;
    MapCellVisible[c] = 1;
    MapCellInside[c] = uint8_t(CellInsideWord);
    MapWalkStats.cells++;
    for (size_t s = 0; s < cell.nodes.size(); ++s) {
      const uint32_t ni = cell.nodes[s];
      if (ni >= map.nodes.size()) continue;
      MapNode& node = map.nodes[ni];
      std::vector<uint32_t>* L = &lists.subLists[s];
      if (!cv::deffered) MarkDynamicLightsTouchingNode(node);
      // The planes cannot cut a sub-node of a cell wholly inside them, so only the portals are
      // left to ask.
      if (CellInsideWord) {
        if (!ClassifyBoxAgainstPortals(node.max, node.min, L, lists)) continue;
        NodeInsideWord = 1;
      } else {
        NodeInsideWord = 0;
        const int rs = frustum.ClassifyBoxMasked(node.max, node.min, L, lists);
        if (rs == 0) continue;
        if (rs == 1) NodeInsideWord = 1;
      }
      if (zones && ZonePortalsHideBox(node.min, node.max)) continue;
      // Polygon marks of sub-nodes passed over above are not touched by this walk, so they are
      // current only where nodeMarks is 1.
      map.nodeMarks[ni] = 1;
      MapWalkStats.subNodes++;
      const size_t count = std::min(node.polygons.size(), node.polygonBounds.size());
      for (size_t pi = 0; pi < count; ++pi) {
        const MapPolygon& p = node.polygons[pi];
        node.polygonMarksA[pi] = node.polygonMarksB[pi] = 0;
        if (CachedOneSided(map, p.material)) {
          const float distance = D3DXVec3Dot(&p.normal, &eye) + p.planeD;
          // Keeps the raw bits of the eye's distance to the plane. Below zero the eye is behind
          // the one-sided polygon, which is dropped; at exactly zero it stays.
          std::memcpy(&node.polygonWords[pi], &distance, 4);
          if (distance < 0.0f) continue;
        }
        const PolygonBounds& bounds = node.polygonBounds[pi];
        if (!NodeInsideWord && !frustum.IsBoxInside(bounds.max, bounds.min)) continue;
        if (zones && ZonePortalsHideBox(bounds.min, bounds.max)) continue;
        node.polygonMarksA[pi] = node.polygonMarksB[pi] = 1;
        // The box grows before the write is tried, so a polygon dropped for lack of room still
        // counts in it.
        Extend(bounds);
        AppendVisible(map, p);
      }
    }
  }
  FrameStatistics.polygons += int32_t(MapWalkStats.polygons);
}

namespace {

// The walk of the shadow split and secondary views: cells and sub-nodes by
// the frustum's planes alone, excluded polygons left out, one-sided polygons
// kept on the side the cull mode shows of the point; take(polygon) for
// each polygon that stays.
template <class Take>
void WalkWithoutPortals(LevelMap& map, const PolygonExclusion* excluded, const ViewFrustum& frustum,
                        const D3DXVECTOR3& point, Take take) {
  const bool clockwise = WorldCullMode == D3DCULL_CW;
  for (int c = 0; c < kMapCellCount; ++c) {
    const MapCell& cell = map.cells[c];
    if (cell.nodes.empty()) continue;
    const int r = frustum.IsBoxInside(cell.max, cell.min);
    if (r == 0) continue;
    MapWalkStats.cells++;
    for (uint32_t ni : cell.nodes) {
      if (ni >= map.nodes.size()) continue;
      const MapNode& node = map.nodes[ni];
      bool inside = r == 1;
      if (!inside) {
        const int rs = frustum.IsBoxInside(node.max, node.min);
        if (rs == 0) continue;
        inside = rs == 1;
      }
      MapWalkStats.subNodes++;
      const std::vector<uint8_t>* marks = excluded && ni < excluded->size() ? &(*excluded)[ni] : nullptr;
      const size_t count = std::min(node.polygons.size(), node.polygonBounds.size());
      for (size_t pi = 0; pi < count; ++pi) {
        if (marks && pi < marks->size() && (*marks)[pi]) continue;
        const MapPolygon& p = node.polygons[pi];
        if (OneSided(map, p.material)) {
          const float x = D3DXVec3Dot(&p.normal, &point) + p.planeD;
          // A point exactly in the plane passes for both cull modes. At x = -2 the polygon is
          // dropped under D3DCULL_CW and kept otherwise.
          if (clockwise ? !(x >= 0.0f) : !(x <= 0.0f)) continue;
        }
        const PolygonBounds& bounds = node.polygonBounds[pi];
        if (!inside && !frustum.IsBoxInside(bounds.max, bounds.min)) continue;
        take(p);
      }
    }
  }
}

}  // namespace

void CollectShadowSplitPolygons(LevelMap& map, const PolygonExclusion* excluded, int split,
                                const ViewFrustum& frustum, const D3DXVECTOR3& lightPoint) {
  if (split < 0 || split >= kShadowSplitCount) return;
  ShadowSplitLists& lists = ShadowSplitPolygonLists[split];
  // Zeroed before the loaded check, so a split without a map shows empty lists and not those of
  // the last walk.
  for (uint32_t& t : lists.triangles) t = 0;
  if (!map.loaded) return;
  const MapWalkCounters kept = MapWalkStats;  // the split walk counts nothing
  WalkWithoutPortals(map, excluded, frustum, lightPoint, [&](const MapPolygon& p) {
    const uint32_t m = p.material;
    if (m >= kShadowSplitMaterials || m >= map.buffers.size()) return;
    // The first polygon of a material sets the write position back to its base. The base needs
    // room for all the material's polygons, as the lists carry no size; a null base leaves the
    // material out.
    if (lists.triangles[m] == 0) lists.write[m] = lists.base[m];
    if (!lists.write[m]) return;
    const bool quad = (p.flags & kPolyQuad) != 0;
    lists.write[m] = PutIndices(lists.write[m], map.buffers[m].index32 != 0, p.bufferOffset, quad);
    lists.triangles[m] += quad ? 2 : 1;
  });
  MapWalkStats = kept;
}

void CollectSecondaryViewPolygons(LevelMap& map, const PolygonExclusion* excluded) {
  if (VisibilityMode == 0) {
    VisibleLevelMax = map.boundsMin * 10.0f;
    VisibleLevelMin = map.boundsMax * 10.0f;
  }
  MapWalkStats = MapWalkCounters();
  if (!map.loaded) return;
  WalkWithoutPortals(map, excluded, FrameViewFrustum, D3DXVECTOR3(CameraState.eye),
                     [&](const MapPolygon& p) { AppendVisible(map, p); });
}

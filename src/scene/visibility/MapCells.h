// The octree walks of the level map: the 256 cells, their sub-nodes and
// polygons tested against the frame's frustum and portal frustums, written
// as per-material index lists straight into the materials' index buffers
// (one draw call per material afterwards). The main walk also gathers the
// box of the visible level; it remembers, per cell and per sub-node, the
// portal frustums that can hide nothing inside (the cell skip lists).
#pragma once

#include <cstdint>
#include <vector>

#include "base/winapi/d3dx_math.h"
#include "world/LevelMapFile.h"

struct ViewFrustum;

// Per map cell: the portal frustums (by the slot number of their first
// plane, 11 + 5k) the cell lies wholly outside of, and per sub-node the same
// plus those the sub-node lies wholly outside of.
struct CellSkipLists {
  std::vector<uint32_t> cellList;
  std::vector<std::vector<uint32_t>> subLists;
};
extern CellSkipLists CellSkipListTable[kMapCellCount];

// Scene set-up: every record without sub-lists, cellList empty.
void InitCellLists();
// After a main map is read: one empty sub-list (room for 256) per sub-node.
void ClearCellLists();
// Empties every list (run at each rebuild of the frame's frustum).
void ClearCellSkipLists();
// Sub-node test while its cell lies wholly inside the view planes: portal
// frustums only. 0 hidden, 1 otherwise.
int ClassifyBoxAgainstPortals(const D3DXVECTOR3& max, const D3DXVECTOR3& min, std::vector<uint32_t>* subList,
                              const CellSkipLists& cell);
void AppendToSkipList(uint32_t slotNumber, std::vector<uint32_t>* list);

// Per-pass bytes of the main walk: cell visible, cell wholly inside.
extern uint8_t MapCellVisible[kMapCellCount];
extern uint8_t MapCellInside[kMapCellCount];
// The running box of the visible polygons (read by the shadow split fitting).
extern D3DXVECTOR3 VisibleLevelMin, VisibleLevelMax;
// Counters of the last walk (statistics overlay).
struct MapWalkCounters {
  uint32_t cells = 0, subNodes = 0, vertices = 0, polygons = 0, lockedBuffers = 0;
};
extern MapWalkCounters MapWalkStats;

// The main view (after SetupFrameVisibility). The callers zero every
// material's triangle count (UsedMaterialBuffers::rendererCounters[0])
// first and unlock the buffers afterwards (UnlockVisibleMapPolygons).
void CollectVisibleMapPolygons(LevelMap& map);
// The main walk's light marks for one sub-node (forward frame only): each
// current dynamic light's TouchesNode is set when the light is in view and
// its squared radius plus the node's squared half diagonal reaches the
// squared distance from the light to the node's centre, else cleared.
void MarkDynamicLightsTouchingNode(const MapNode& node);
// Unlocks the index buffer of every material that received polygons.
void UnlockVisibleMapPolygons(LevelMap& map);
// Zeroes every material's triangle count of the current pass.
void ResetVisibleMapPolygons(LevelMap& map);

// Shadow split lists: per split and material a triangle count and a write
// position that starts at a base the shadow split code sets.
constexpr int kShadowSplitCount = 8;
constexpr uint32_t kShadowSplitMaterials = 1024;
struct ShadowSplitLists {
  uint32_t triangles[kShadowSplitMaterials] = {};
  uint8_t* base[kShadowSplitMaterials] = {};
  uint8_t* write[kShadowSplitMaterials] = {};
};
extern ShadowSplitLists ShadowSplitPolygonLists[kShadowSplitCount];
// Polygons marked per sub-node (excluded[node][polygon] non-zero) never enter
// the lists; excluded may be null.
using PolygonExclusion = std::vector<std::vector<uint8_t>>;
// The frame's cull mode (2 clockwise, 3 counter-clockwise) decides which side
// of a one-sided polygon is kept.
void CollectShadowSplitPolygons(LevelMap& map, const PolygonExclusion* excluded, int split,
                                const ViewFrustum& frustum, const D3DXVECTOR3& lightPoint);
// The frame's frustum without portals (rain occlusion pass).
void CollectSecondaryViewPolygons(LevelMap& map, const PolygonExclusion* excluded);

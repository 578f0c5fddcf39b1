// The octree section of the level map: the level box divided into 10 to 32
// cells per axis, every merged polygon moved into the first cell holding one
// of its corners, and each non-empty cell written as a node with its own
// vertex arrays.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/import/AseScene.h"
#include "editor/compiler/CompiledMap.h"

namespace mapc {

// One node of the octree, a cell of its grid: the cell's polygons in polygon
// order, the number of their vertices (the node's own vertex arrays hold
// them in that order) and the box around those vertices.
struct OctreeNode {
  std::vector<uint32_t> polygons;
  uint32_t vertexCount = 0;
  float min[3] = {1e7f, 1e7f, 1e7f}, max[3] = {-1e7f, -1e7f, -1e7f};
};

// Cells per axis of the octree (10 to 32) for the level box's extents.
void OctreeGridSize(const float extent[3], int n[3]);

// Appends the section to bytes. False with a message in error when a node
// would hold more vertices than its 16-bit indices reach.
bool WriteMapOctree(const AseScene& scene, const CompiledMap& map, std::vector<uint8_t>& bytes, std::string& error,
                    const StatusText& status = nullptr);

}  // namespace mapc

// The octree section of the level map: the level box divided into 10 to 32
// cells per axis, every merged polygon moved into the first cell holding one
// of its corners, and each non-empty cell written as a node with its own
// vertex arrays.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/AseScene.h"
#include "editor/CompiledMap.h"

namespace mapc {

// Cells per axis of the octree (10 to 32) for the level box's extents.
void OctreeGridSize(const float extent[3], int n[3]);

// One cell of the octree grid: its merged polygons in polygon order. Its
// vertex arrays are those polygons' vertices in the same order, so a
// polygon's first vertex in the node is the vertex count before it.
struct OctreeNode {
  std::vector<uint32_t> polygons;  // indices into the merged polygons
  uint32_t vertexCount = 0;
  float boxMin[3] = {1e7f, 1e7f, 1e7f}, boxMax[3] = {-1e7f, -1e7f, -1e7f};  // over its vertices
};

// The nodes of every cell of the octree grid, in cell index order (empty
// cells hold no polygon). False with a message in error when a node's
// vertices would be numbered beyond its 16-bit indices.
bool BuildOctreeNodes(const AseScene& scene, const CompiledMap& map, std::vector<OctreeNode>& nodes,
                      std::string& error);

// Appends the section to bytes. False with a message in error when a node
// would hold more vertices than its 16-bit indices reach.
bool WriteMapOctree(const AseScene& scene, const CompiledMap& map, std::vector<uint8_t>& bytes, std::string& error,
                    const std::function<void(const char*)>& status = nullptr);

}  // namespace mapc

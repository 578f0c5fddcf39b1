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

// Cells per axis of the octree (10 to 32) for the level box's extents.
void OctreeGridSize(const float extent[3], int n[3]);

// Appends the section to bytes. False with a message in error when a node
// would hold more vertices than its 16-bit indices reach.
bool WriteMapOctree(const AseScene& scene, const CompiledMap& map, std::vector<uint8_t>& bytes, std::string& error,
                    const std::function<void(const char*)>& status = nullptr);

}  // namespace mapc

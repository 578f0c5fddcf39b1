// Polygon merging: pairs of triangles that form a flat quad of one material
// become one four-vertex polygon.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "editor/import/AseScene.h"
#include "editor/compiler/MapPolygon.h"

namespace mapc {

// Pairs triangles into flat quads of one material; returns the number of
// quads. The output holds the valid triangles and the quads, in order.
uint32_t FindNGons(std::vector<SceneTriangle>& triangles, std::vector<MapPolygon>& polygons,
                   std::vector<MergedVertex>& vertices,
                   const std::function<void(uint32_t)>& progress = nullptr);

}  // namespace mapc

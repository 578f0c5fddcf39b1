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
// quads. The merged geometry receives the valid triangles and the quads, in
// order. progress gets the index of each triangle being paired.
uint32_t FindNGons(std::vector<SceneTriangle>& triangles, SceneGeometry& merged,
                   const std::function<void(uint32_t)>& progress = nullptr);

}  // namespace mapc

// The occluder grid: the level box divided into 5 to 32 cells per axis,
// every merged polygon listed in the first cell (in y, x, z order) that holds
// one of its corners, and a box around every cell and every polygon, so that
// the shadow test finds quickly which polygons a segment can meet.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "editor/import/AseScene.h"
#include "editor/compiler/MapPolygon.h"

namespace mapc {

// A polygon's box: centre, min, max and half extents.
struct PolygonBounds {
  float centre[3], min[3], max[3], half[3];
};

struct OccluderCell {
  float centre[3] = {}, radius = 0, min[3] = {}, max[3] = {}, half[3] = {};
  std::vector<uint32_t> polygons;
};

struct OccluderGrid {
  std::vector<OccluderCell> cells;
  std::vector<uint32_t> filledCells;  // the cells that hold polygons, in index order
};

// A uniform division of the level box into nx x ny x nz cells; cell (x, y,
// z) has the index (y x nx + x) x nz + z. The occluder grid and the octree
// share it.
struct CellGrid {
  int nx = 5, ny = 5, nz = 5;
  float min[3] = {}, size[3] = {};
  // Index of the first cell (in y, x, z order) whose closed box holds p; -1 none.
  int CellOf(const float p[3]) const;
};

// A cell count per axis: v rounded up to the range lo to hi.
int ClampCellCount(double v, int lo, int hi);

// The division of the scene's level box into n[0] x n[1] x n[2] cells.
CellGrid LevelCellGrid(const AseScene& scene, const int n[3]);
// The extents of the scene's level box.
void LevelBoxExtents(const AseScene& scene, float extent[3]);

// The polygon-to-cell table: every polygon gets the first cell holding one of
// its corners, -1 when none does.
std::vector<int32_t> AssignPolygonCells(const CellGrid& grid, const std::vector<MapPolygon>& polygons,
                                        const std::vector<MergedVertex>& vertices);

// Cells per axis of the occluder grid (5 to 32) for the level box's extents.
void OccluderGridSize(const float extent[3], uint32_t polygons, int n[3]);

// Checks the polygons' smooth normals, then fills the grid and every
// polygon's bounds.
void BuildOccluderGrid(const AseScene& scene, std::vector<MapPolygon>& polygons,
                       const std::vector<MergedVertex>& vertices, OccluderGrid& grid,
                       std::vector<PolygonBounds>& bounds, const StatusText& say);

}  // namespace mapc

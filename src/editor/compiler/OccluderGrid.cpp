/*
 * Divides the level box into uniform cells and builds from them the lookup structure for
 * occluders. CellGrid and AssignPolygonCells give a polygon one cell at most, and
 * BuildOccluderGrid then fits a box around what each cell received. Those boxes, not the regular
 * divisions, bound a cell's content, since a polygon can reach beyond the cell that lists it.
 */
#include "editor/compiler/OccluderGrid.h"

#include <algorithm>
#include <cmath>

#include "editor/lightmaps/LightmapGeometry.h"
#include "editor/lightmaps/LightmapLayout.h"

namespace mapc {

int CellGrid::CellOf(const float p[3]) const {
  int idx[3];
  const int n[3] = {nx, ny, nz};
  for (int a = 0; a < 3; ++a) {
    // An axis without extent would mean a division by zero below; the negated test also catches
    // NaN.
    if (!(size[a] > 0)) return -1;
    int i = int(std::floor((p[a] - min[a]) / size[a]));
    i = std::max(0, std::min(i, n[a] - 1));
    // A point on a shared face belongs to the lower cell: with min 0 and size 10, p = 20 floors to
    // 2 and steps back to 1, whose box 10 to 20 still holds it.
    if (i > 0 && p[a] <= min[a] + float(i) * size[a]) i--;
    // Rechecks the guess against the computed faces, because rounding can put it one cell too low.
    // A point outside the level box was clamped to an edge cell and ends here with -1.
    if (p[a] < min[a] + float(i) * size[a] || p[a] > min[a] + float(i + 1) * size[a]) {
      if (i + 1 < n[a] && p[a] >= min[a] + float(i + 1) * size[a] && p[a] <= min[a] + float(i + 2) * size[a])
        i++;
      else
        return -1;
    }
    idx[a] = i;
  }
  return (idx[1] * nx + idx[0]) * nz + idx[2];
}

std::vector<int32_t> AssignPolygonCells(const CellGrid& g, const std::vector<MapPolygon>& polys,
                                        const std::vector<MergedVertex>& verts) {
  std::vector<int32_t> cell(polys.size(), -1);
  for (size_t pi = 0; pi < polys.size(); ++pi) {
    const MapPolygon& p = polys[pi];
    int best = -1;
    for (uint32_t c = 0; c < p.Corners(); ++c) {
      int idx = g.CellOf(verts[p.firstVertex + c].pos);
      // Corners in cells 57, 12 and 130 put the polygon in 12; corners outside the grid are
      // ignored.
      if (idx >= 0 && (best < 0 || idx < best)) best = idx;
    }
    cell[pi] = best;
  }
  return cell;
}

int ClampCellCount(double v, int lo, int hi) {
  // Written as a negation so that NaN also yields lo. The cast below drops fractions, so rounding
  // up is left to the callers' ceil.
  if (!(v >= double(lo))) return lo;
  if (v > double(hi)) return hi;
  return int(v);
}

void LevelBoxExtents(const AseScene& scene, float e[3]) {
  for (int a = 0; a < 3; ++a) e[a] = scene.boxMax[a] - scene.boxMin[a];
}

CellGrid LevelCellGrid(const AseScene& scene, const int n[3]) {
  CellGrid g;
  g.nx = n[0];
  g.ny = n[1];
  g.nz = n[2];
  for (int a = 0; a < 3; ++a) {
    g.min[a] = scene.boxMin[a];
    g.size[a] = (scene.boxMax[a] - scene.boxMin[a]) / float(n[a]);
  }
  return g;
}

// The sizes are worked out in double precision, so that a level of 50000
// units gets ceil(50000 x 0.0005) = 25 cells and not 26.
void OccluderGridSize(const float e[3], uint32_t polygons, int n[3]) {
  // Integer division makes the factor a whole number: 40000 polygons give 2, and it stays 1 below
  // 32768. With 2, an x extent of 12500 gets ceil(12.5) = 13 cells.
  double f = double(polygons / 16384);
  if (f < 1) f = 1;
  n[0] = ClampCellCount(std::ceil(f * e[0] * 0.0005), 5, 32);
  n[1] = ClampCellCount(std::ceil(f * e[1] * 0.001), 5, 32);
  n[2] = ClampCellCount(std::ceil(f * e[2] * 0.0005), 5, 32);
}

void BuildOccluderGrid(const AseScene& scene, std::vector<MapPolygon>& polys, const std::vector<MergedVertex>& verts,
                       OccluderGrid& grid, std::vector<PolygonBounds>& bounds,
                       const StatusText& say) {
  float e[3];
  LevelBoxExtents(scene, e);
  int n[3];
  OccluderGridSize(e, uint32_t(polys.size()), n);
  const CellGrid g = LevelCellGrid(scene, n);
  CheckSmoothNormals(polys);
  say("Generate BSphere\n Y:0 X:0 Z:0\n");
  std::vector<int32_t> PolygonCell = AssignPolygonCells(g, polys, verts);
  say("Build BBox");
  std::vector<OccluderCell>& cells = grid.cells;
  cells.assign(size_t(g.nx) * g.ny * g.nz, OccluderCell());
  for (size_t pi = 0; pi < polys.size(); ++pi)
    if (PolygonCell[pi] >= 0) cells[size_t(PolygonCell[pi])].polygons.push_back(uint32_t(pi));
  say("Build BBox2");
  bounds.resize(polys.size());
  for (size_t pi = 0; pi < polys.size(); ++pi) {
    PolygonBounds& b = bounds[pi];
    for (int a = 0; a < 3; ++a) {
      // The box starts inverted so that the first corner replaces both limits.
      b.min[a] = 1e8f;
      b.max[a] = -1e8f;
    }
    for (uint32_t c = 0; c < polys[pi].Corners(); ++c)
      for (int a = 0; a < 3; ++a) {
        b.min[a] = std::min(b.min[a], verts[polys[pi].firstVertex + c].pos[a]);
        b.max[a] = std::max(b.max[a], verts[polys[pi].firstVertex + c].pos[a]);
      }
    for (int a = 0; a < 3; ++a) {
      b.centre[a] = (b.min[a] + b.max[a]) * 0.5f;
      b.half[a] = (b.max[a] - b.min[a]) * 0.5f;
    }
  }
  // Emptied first, so a grid that is filled again does not keep old indices.
  grid.filledCells.clear();
  for (size_t ci = 0; ci < cells.size(); ++ci) {
    OccluderCell& cell = cells[ci];
    if (cell.polygons.empty()) continue;
    grid.filledCells.push_back(uint32_t(ci));
    for (int a = 0; a < 3; ++a) {
      cell.min[a] = 1e8f;
      cell.max[a] = -1e8f;
    }
    // Merges the full bounds of the listed polygons. With the plain cell division instead, a test
    // against the cell's box could miss a polygon that sticks out of it.
    for (uint32_t pi : cell.polygons)
      for (int a = 0; a < 3; ++a) {
        cell.min[a] = std::min(cell.min[a], bounds[pi].min[a]);
        cell.max[a] = std::max(cell.max[a], bounds[pi].max[a]);
      }
    float diag[3];
    for (int a = 0; a < 3; ++a) {
      cell.centre[a] = (cell.min[a] + cell.max[a]) * 0.5f;
      cell.half[a] = (cell.max[a] - cell.min[a]) * 0.5f;
      diag[a] = cell.max[a] - cell.min[a];
    }
    // Half the diagonal, the radius of a sphere around the centre that encloses the cell's box.
    cell.radius = 0.5f * std::sqrt(Dot(diag, diag));
  }
}

}  // namespace mapc

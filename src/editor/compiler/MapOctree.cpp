/*
 * Sorts the merged polygons into the cells of a uniform grid and appends each filled cell as a
 * self-contained node. A first pass gathers the polygons, vertex counts and boxes, and a second
 * writes them. Polygon records refer to vertices by their position within the node, so records and
 * vertex arrays must follow the same polygon order.
 */
#include "editor/compiler/MapOctree.h"

#include <algorithm>
#include <cmath>

#include "editor/compiler/MapBytes.h"
#include "editor/compiler/OccluderGrid.h"

namespace mapc {

void OctreeGridSize(const float e[3], int n[3]) {
  // Each factor stays 1 up to an extent of 5000 and then grows with it, so the cell count rises
  // with the square of the extent. An x extent of 12500 gives 2.5 and ceil(15.625) = 16 cells.
  const double fx = std::max(e[0] * 0.0002, 1.0), fy = std::max(e[1] * 0.0002, 1.0),
               fz = std::max(e[2] * 0.0002, 1.0);
  n[0] = ClampCellCount(std::ceil(fx * e[0] * 0.0005), 10, 32);
  n[1] = ClampCellCount(std::ceil(fy * e[1] * 0.001), 10, 32);
  n[2] = ClampCellCount(std::ceil(fz * e[2] * 0.0005), 10, 32);
}

bool WriteMapOctree(const AseScene& scene, const CompiledMap& map, std::vector<uint8_t>& bytes, std::string& error,
                    const StatusText& status) {
  ByteOut o{bytes};
  if (status) status("Create Octree");
  const auto& polys = map.polygons;
  const auto& verts = map.vertices;
  float e[3];
  LevelBoxExtents(scene, e);
  int n[3];
  OctreeGridSize(e, n);
  const CellGrid g = LevelCellGrid(scene, n);
  const std::vector<int32_t> PolygonCell = AssignPolygonCells(g, polys, verts);
  // The octree nodes: the polygons of each cell, in polygon order; a node's
  // vertex arrays are its polygons' vertices in that order.
  std::vector<OctreeNode> nodes(size_t(g.nx) * g.ny * g.nz);
  for (size_t pi = 0; pi < polys.size(); ++pi)
    if (PolygonCell[pi] >= 0) nodes[size_t(PolygonCell[pi])].polygons.push_back(uint32_t(pi));
  uint32_t nodeCount = 0;
  for (OctreeNode& nd : nodes) {
    if (nd.polygons.empty()) continue;
    ++nodeCount;
    for (uint32_t pi : nd.polygons) {
      // At this point vertexCount is the polygon's first local index, later written in 16 bits:
      // 65535 still fits, 65536 does not.
      if (nd.vertexCount > 0xFFFF) {
        error = "an octree node holds more than 65536 vertices (the level is too dense)";
        return false;
      }
      for (uint32_t c = 0; c < polys[pi].Corners(); ++c)
        for (int a = 0; a < 3; ++a) {
          nd.min[a] = std::min(nd.min[a], verts[polys[pi].firstVertex + c].pos[a]);
          nd.max[a] = std::max(nd.max[a], verts[polys[pi].firstVertex + c].pos[a]);
        }
      nd.vertexCount += polys[pi].Corners();
    }
  }
  // The count precedes the nodes, hence the separate first pass, which also means that a failure
  // there has appended nothing.
  o.U32(nodeCount);
  o.Fs(scene.boxMin, 3);
  o.Fs(scene.boxMax, 3);
  for (const OctreeNode& node : nodes) {
    const std::vector<uint32_t>& nd = node.polygons;
    if (nd.empty()) continue;
    o.U32(uint32_t(nd.size()));
    o.U32(node.vertexCount);
    o.Fs(node.min, 3);
    o.Fs(node.max, 3);
    uint32_t local = 0;
    for (uint32_t pi : nd) {
      const MapPolygon& p = polys[pi];
      // A quad, a triangle and a quad in a row get the first indices 0, 4 and 7.
      o.U16(uint16_t(local));
      o.U32(p.flags);
      o.U16(p.material);
      o.U16(uint16_t(p.staticBlock));
      // Written ahead of the entries because free slots are skipped, which makes the record's
      // length vary.
      uint8_t s = 0;
      for (const DynamicLightSlot& slot : p.slots) s += slot.light != kFree ? 1 : 0;
      o.U8(s);
      for (int k = 0; k < 8; ++k) {
        if (p.slots[k].light == kFree) continue;
        o.U16(uint16_t(p.slots[k].block));
        o.U16(p.slots[k].light);
        for (uint32_t c = 0; c < p.Corners(); ++c) o.Fs(&verts[p.firstVertex + c].layers[2 * k], 2);
      }
      o.Fs(p.normal, 3);
      // Four normals are written for a triangle too, so this part has a fixed size.
      if (p.flags & PolygonFlags::SmoothNormals)
        for (int c = 0; c < 4; ++c) o.Fs(p.vertexNormals[c], 3);
      local += p.Corners();
    }
    // Positions of the whole node come first, then the texture coordinates, both in the order that
    // local counted.
    for (uint32_t pi : nd)
      for (uint32_t c = 0; c < polys[pi].Corners(); ++c) o.Fs(verts[polys[pi].firstVertex + c].pos, 3);
    for (uint32_t pi : nd)
      for (uint32_t c = 0; c < polys[pi].Corners(); ++c) o.Fs(verts[polys[pi].firstVertex + c].tex, 4);
  }
  return true;
}

}  // namespace mapc

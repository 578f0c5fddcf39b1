/*
 * Turns the nodes, cells, polygons and floor triangles of a level map into trees and grids of
 * slightly enlarged boxes. BuildLevelQueryTrees goes through the map nodes in order and adds one
 * polygon tree and one floor grid for each, so tree n and grid n belong to node n; the tree and
 * grid over the nodes themselves come last. BoxTree::Add and XZGrids::Add append to shared arrays
 * and refer to entries by index, so what was added earlier stays valid as the arrays grow.
 */
#include "world/LevelQueryTrees.h"

#include <algorithm>
#include <cmath>

#include "world/LevelMapFile.h"

namespace {

// A range of this many items or fewer becomes a leaf. Nine items split into 4 and 5, and the 5
// into 2 and 3, giving leaves of 4, 2 and 3.
constexpr uint32_t kLeafSize = 4;

// Grows a box so that the float tests of the queries, made against the
// tree's boxes, never miss what the box holds: a part in ten thousand of the
// coordinates' size, and at least a hundredth of a unit.
BoxTree::Box Padded(BoxTree::Box b) {
  for (int a = 0; a < 3; ++a) {
    // For an axis running from 100 to 110 the size is 110 + 10 = 120 and the pad 0.012 + 0.01 =
    // 0.022. An axis that is already infinite both ways stays so.
    const float size = std::fmax(std::fabs(b.min[a]), std::fabs(b.max[a])) + (b.max[a] - b.min[a]);
    const float pad = 1e-4f * size + 0.01f;
    b.min[a] -= pad;
    b.max[a] += pad;
  }
  return b;
}

// fmin and fmax pass over a NaN, so a bad coordinate leaves the box as it was instead of spoiling
// it. Callers that care must look for NaN themselves.
BoxTree::Box Grow(BoxTree::Box b, const D3DXVECTOR3& p) {
  for (int a = 0; a < 3; ++a) {
    b.min[a] = std::fmin(b.min[a], p[a]);
    b.max[a] = std::fmax(b.max[a], p[a]);
  }
  return b;
}

// The starting value for Grow: with its corners inverted, the first point added becomes both the
// minimum and the maximum.
BoxTree::Box EmptyBox() {
  BoxTree::Box b;
  b.min = D3DXVECTOR3(INFINITY, INFINITY, INFINITY);
  b.max = D3DXVECTOR3(-INFINITY, -INFINITY, -INFINITY);
  return b;
}

BoxTree::Box Everywhere() {
  BoxTree::Box b;
  b.min = D3DXVECTOR3(-INFINITY, -INFINITY, -INFINITY);
  b.max = D3DXVECTOR3(INFINITY, INFINITY, INFINITY);
  return b;
}

bool HasNaN(const BoxTree::Box& b) {
  // One NaN makes the whole sum NaN. So do infinities of opposite sign, which means an empty or an
  // unbounded box answers true as well.
  return std::isnan(b.min.x + b.min.y + b.min.z + b.max.x + b.max.y + b.max.z);
}

// The padded box of centre +- half; a box whose values are not numbers may
// be met anywhere (the queries' own tests are then never "apart").
BoxTree::Box CentredBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& half) {
  BoxTree::Box b;
  b.min = centre - half;
  b.max = centre + half;
  return HasNaN(b) ? Everywhere() : Padded(b);
}

// The box around a sphere of squared radius `radiusSq` (the queries' test
// |p - centre|^2 <= radiusSq).
BoxTree::Box SphereBox(const D3DXVECTOR3& centre, float radiusSq) {
  // A negative squared radius counts as zero, and the factor leaves room for rounding: 100 gives
  // 10.001 rather than 10.
  const float r = std::sqrt(std::fmax(radiusSq, 0.0f)) * 1.0001f;
  BoxTree::Box b;
  b.min = centre - D3DXVECTOR3(r, r, r);
  b.max = centre + D3DXVECTOR3(r, r, r);
  return b;
}

}  // namespace

void BoxTree::Clear() {
  std::vector<Node>().swap(m_nodes);
  std::vector<uint32_t>().swap(m_items);
  std::vector<uint32_t>().swap(m_roots);
}

void BoxTree::Add(const std::vector<Box>& boxes, const std::vector<uint8_t>& use) {
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < boxes.size() && i < use.size(); ++i)
    if (use[i]) order.push_back(i);
  // An empty set still takes a root entry, so that tree numbers keep step with the calls to Add.
  m_roots.push_back(order.empty() ? kNone : BuildRange(order, boxes, 0, uint32_t(order.size()), 0));
}

// Builds the subtree over order[first] up to order[first + count - 1], reordering that part in
// place, and returns its node index. Bounds come from the item boxes at every level, not from the
// child nodes, so the padding does not add up towards the root. Count must not be zero.
uint32_t BoxTree::BuildRange(std::vector<uint32_t>& order, const std::vector<Box>& boxes, uint32_t first,
                             uint32_t count, int depth) {
  Box bounds = EmptyBox(), centres = EmptyBox();
  uint32_t minItem = 0xFFFFFFFFu;
  for (uint32_t i = first; i < first + count; ++i) {
    const Box& b = boxes[order[i]];
    bounds = Grow(Grow(bounds, b.min), b.max);
    centres = Grow(centres, (b.min + b.max) * 0.5f);
    minItem = std::min(minItem, order[i]);
  }
  bounds = Padded(bounds);
  // The node is reached by index after this block, because the recursive calls append to m_nodes
  // and may move it.
  const uint32_t index = uint32_t(m_nodes.size());
  m_nodes.push_back(Node());
  {
    Node& n = m_nodes[index];
    n.centre = (bounds.min + bounds.max) * 0.5f;
    n.half = (bounds.max - bounds.min) * 0.5f;
    n.minItem = minItem;
  }
  // The walk's stack holds one entry per level and one sibling each.
  if (count <= kLeafSize || depth >= 30) {
    // Walk stops in a leaf at the first item that is not below its best answer, which is right
    // only for ascending items.
    std::sort(order.begin() + first, order.begin() + first + count);
    m_nodes[index].a = uint32_t(m_items.size());
    // The top bit marks a leaf, so three items are stored as 0x80000003, and child indices must
    // stay below that bit.
    m_nodes[index].b = kLeaf | count;
    m_items.insert(m_items.end(), order.begin() + first, order.begin() + first + count);
    return index;
  }
  int axis = 0;
  // Splits along the axis on which the box centres spread widest; a tie keeps the earlier axis.
  for (int a = 1; a < 3; ++a)
    if (centres.max[a] - centres.min[a] > centres.max[axis] - centres.min[axis]) axis = a;
  const uint32_t half = count / 2;
  // Moves the lower half of the centres to the front without a full sort. The sums compared are
  // twice the centres, which gives the same order, and equal ones are ordered by item number, so
  // boxes lying on one another still split evenly.
  std::nth_element(order.begin() + first, order.begin() + first + half, order.begin() + first + count,
                   [&boxes, axis](uint32_t x, uint32_t y) {
                     const float cx = boxes[x].min[axis] + boxes[x].max[axis];
                     const float cy = boxes[y].min[axis] + boxes[y].max[axis];
                     return cx < cy || (cx == cy && x < y);
                   });
  const uint32_t left = BuildRange(order, boxes, first, half, depth + 1);
  const uint32_t right = BuildRange(order, boxes, first + half, count - half, depth + 1);
  m_nodes[index].a = left;
  m_nodes[index].b = right;
  return index;
}

// Appends one grid in two passes over the boxes: the first counts the entries of each cell, the
// second writes them into one block of m_items.
void XZGrids::Add(const std::vector<BoxTree::Box>& boxes, const std::vector<uint8_t>& use) {
  Grid g;
  g.firstBox = uint32_t(m_boxes.size());
  // Boxes of unused items are copied too, so that an item number can index directly from firstBox.
  m_boxes.insert(m_boxes.end(), boxes.begin(), boxes.end());
  g.firstEverywhere = uint32_t(m_everywhere.size());
  // The cells cover the finite boxes; about one item a cell.
  BoxTree::Box cover = EmptyBox();
  uint32_t finite = 0;
  for (uint32_t i = 0; i < boxes.size() && i < use.size(); ++i) {
    if (!use[i]) continue;
    const BoxTree::Box& b = boxes[i];
    // Only x and z matter here; floor triangles arrive with an infinite height and still belong in
    // cells.
    if (!(std::isfinite(b.min.x) && std::isfinite(b.max.x) && std::isfinite(b.min.z) && std::isfinite(b.max.z))) {
      m_everywhere.push_back(i);
      continue;
    }
    cover = Grow(Grow(cover, b.min), b.max);
    ++finite;
  }
  g.endEverywhere = uint32_t(m_everywhere.size());
  g.firstCell = uint32_t(m_cellStart.size());
  // With nx and nz left at 0, ForPoint returns after the everywhere list. The grid is stored all
  // the same to keep the numbering.
  if (finite == 0) {
    m_cellStart.push_back(uint32_t(m_items.size()));
    m_grids.push_back(g);
    return;
  }
  // Ten items give 4 by 4 cells. The limit of 256 a side keeps one grid to 65536 cells.
  const uint32_t side = std::min<uint32_t>(256, uint32_t(std::ceil(std::sqrt(double(finite)))));
  const float spanX = cover.max.x - cover.min.x, spanZ = cover.max.z - cover.min.z;
  // An axis without extent gets a single cell and a zero factor, which avoids a division by zero
  // and sends every coordinate to cell 0.
  g.nx = spanX > 0.0f ? side : 1;
  g.nz = spanZ > 0.0f ? side : 1;
  g.minX = cover.min.x;
  g.minZ = cover.min.z;
  g.invX = spanX > 0.0f ? float(g.nx) / spanX : 0.0f;
  g.invZ = spanZ > 0.0f ? float(g.nz) / spanZ : 0.0f;
  // A box goes into every cell its extent reaches, computed as a point's
  // cell is (the same rounding), so a point in the box finds it.
  auto cellOf = [](float v, float lo, float inv, uint32_t n) {
    // The far edge of the cover gives f = n and is pulled back into the last cell. With 4 cells
    // over 0 to 100, 30 gives 1.2 and cell 1, while 100 gives 4 and cell 3.
    const float f = (v - lo) * inv;
    return f < 0.0f ? 0u : f >= float(n) ? n - 1 : uint32_t(f);
  };
  const uint32_t cells = g.nx * g.nz;
  std::vector<uint32_t> counts(cells + 1, 0);
  // Both passes go through this one loop, so the second writes exactly the entries that the first
  // counted.
  auto each = [&](auto&& put) {
    for (uint32_t i = 0; i < boxes.size() && i < use.size(); ++i) {
      if (!use[i]) continue;
      const BoxTree::Box& b = boxes[i];
      if (!(std::isfinite(b.min.x) && std::isfinite(b.max.x) && std::isfinite(b.min.z) && std::isfinite(b.max.z)))
        continue;
      const uint32_t x0 = cellOf(b.min.x, g.minX, g.invX, g.nx), x1 = cellOf(b.max.x, g.minX, g.invX, g.nx);
      const uint32_t z0 = cellOf(b.min.z, g.minZ, g.invZ, g.nz), z1 = cellOf(b.max.z, g.minZ, g.invZ, g.nz);
      for (uint32_t z = z0; z <= z1; ++z)
        for (uint32_t x = x0; x <= x1; ++x) put(z * g.nx + x, i);
    }
  };
  // Counting one place up lets the running sum turn counts into starts: cells with 2, 0 and 3
  // entries become 0, 2, 2, 5.
  each([&counts](uint32_t cell, uint32_t) { ++counts[cell + 1]; });
  for (uint32_t c = 0; c < cells; ++c) counts[c + 1] += counts[c];
  const uint32_t base = uint32_t(m_items.size());
  // One entry more than there are cells, so that the last cell also finds its end in the next
  // entry.
  for (uint32_t c = 0; c <= cells; ++c) m_cellStart.push_back(base + counts[c]);
  m_items.resize(base + counts[cells]);
  // The next free place of each cell. Items come in ascending order, so each cell lists them
  // ascending.
  std::vector<uint32_t> fill(counts.begin(), counts.end() - 1);
  each([&](uint32_t cell, uint32_t item) { m_items[base + fill[cell]++] = item; });
  m_grids.push_back(g);
}

void BuildLevelQueryTrees(LevelMap& map) {
  LevelQueryTrees& t = map.queryTrees;
  // Starts from empty stores; otherwise a rebuild would append and the numbers would no longer
  // match the nodes.
  t = LevelQueryTrees();
  const size_t nodeCount = map.nodes.size();
  t.cellOfNode.assign(nodeCount, LevelQueryTrees::kNoCell);
  // A node listed by several cells keeps the lowest-numbered one, and node numbers out of range
  // are passed over.
  for (uint32_t c = 0; c < uint32_t(kMapCellCount); ++c)
    for (uint32_t ni : map.cells[c].nodes)
      if (ni < nodeCount && t.cellOfNode[ni] == LevelQueryTrees::kNoCell) t.cellOfNode[ni] = c;

  std::vector<BoxTree::Box> boxes(nodeCount), floorBoxes(nodeCount);
  std::vector<uint8_t> inCell(nodeCount, 0), hasFloor(nodeCount, 0);
  t.records.assign(nodeCount, LevelQueryTrees::NodeRecord());
  // Begins with 0 and gains one end per node, so entries n and n + 1 enclose the list of node n.
  t.unboundedStart.assign(1, 0);
  t.looseStart.assign(1, 0);
  std::vector<BoxTree::Box> items;
  std::vector<uint8_t> use;
  for (size_t ni = 0; ni < nodeCount; ++ni) {
    const MapNode& node = map.nodes[ni];
    const uint32_t cell = t.cellOfNode[ni];
    LevelQueryTrees::NodeRecord& r = t.records[ni];
    r.centre = node.centre;
    r.halfExtent = node.halfExtent;
    r.halfDiagonalSq = node.halfDiagonalSq;
    // A node without a cell stays out of the node tree and the floor-node grid, but still gets its
    // own polygon tree and floor grid below.
    if (cell != LevelQueryTrees::kNoCell) {
      const MapCell& c = map.cells[cell];
      r.cellCentre = c.centre;
      r.cellHalfExtent = c.halfExtent;
      r.cellSizeValue = c.sizeValue;
      inCell[ni] = 1;
      boxes[ni] = CentredBox(node.centre, node.halfExtent);
      // Both spheres must hold the point: the overlap of their boxes.
      const BoxTree::Box a = SphereBox(node.centre, 1.0f + node.halfDiagonalSq);
      const BoxTree::Box s = SphereBox(c.centre, 1.0f + c.sizeValue);
      BoxTree::Box both;
      for (int k = 0; k < 3; ++k) {
        both.min[k] = std::fmax(a.min[k], s.min[k]);
        both.max[k] = std::fmin(a.max[k], s.max[k]);
      }
      // When the boxes do not overlap, no point can be inside both spheres, and the node is left
      // out of the grid.
      const bool apart = both.min.x > both.max.x || both.min.y > both.max.y || both.min.z > both.max.z;
      if (ni < map.floorLists.size() && !map.floorLists[ni].empty() && !apart) {
        hasFloor[ni] = 1;
        // The two boxes are tested rather than their overlap, because fmax and fmin have already
        // dropped a NaN there.
        floorBoxes[ni] = HasNaN(a) || HasNaN(s) ? Everywhere() : Padded(both);
      }
    }

    // Polygons by their bounds.
    const size_t polygonCount = node.polygons.size();
    items.assign(polygonCount, BoxTree::Box());
    use.assign(polygonCount, 0);
    t.polygonStart.push_back(uint32_t(t.polygonRecords.size()));
    for (uint32_t pi = 0; pi < polygonCount; ++pi) {
      const MapPolygon& p = node.polygons[pi];
      LevelQueryTrees::PolygonRecord rec;
      rec.normal = p.normal;
      rec.planeD = p.planeD;
      rec.flags = p.flags;
      rec.material = p.material;
      const uint32_t corners = p.VertexCount();
      // Added in 64 bits so that a large firstVertex cannot wrap around and pass the test.
      if (uint64_t(p.firstVertex) + corners <= node.vertices.size()) {
        rec.cornerCount = uint8_t(corners);
        for (uint32_t k = 0; k < corners; ++k) rec.corners[k] = D3DXVECTOR3(node.vertices[p.firstVertex + k].position);
      }
      if (pi < node.polygonBounds.size()) {
        const PolygonBounds& pb = node.polygonBounds[pi];
        rec.hasBounds = 1;
        rec.boundsCentre = pb.centre;
        rec.boundsHalfExtent = pb.halfExtent;
        rec.boundsHalfDiagonalSq = pb.halfDiagonalSq;
        items[pi] = CentredBox(pb.centre, pb.halfExtent);
        use[pi] = 1;
      } else {
        // Its use byte stays 0, so the tree skips it while later polygons keep their numbers.
        t.unbounded.push_back(pi);
      }
      t.polygonRecords.push_back(rec);
    }
    t.polygons.Add(items, use);
    t.unboundedStart.push_back(uint32_t(t.unbounded.size()));

    // Floor triangles by their x-z extent. The downward ray's test works in
    // x and z alone; a triangle seen nearly edge-on from above is left to be
    // tested always, where rounding could move its answer off its extent.
    static const std::vector<FloorTriangle> kNoFloor;
    // Both choices are lvalues, so the reference binds without copying the list.
    const std::vector<FloorTriangle>& floor = ni < map.floorLists.size() ? map.floorLists[ni] : kNoFloor;
    items.assign(floor.size(), BoxTree::Box());
    use.assign(floor.size(), 0);
    for (uint32_t fi = 0; fi < floor.size(); ++fi) {
      const D3DXVECTOR3* v = floor[fi].vertices;
      const float e1x = v[1].x - v[0].x, e1z = v[1].z - v[0].z, e2x = v[2].x - v[0].x, e2z = v[2].z - v[0].z;
      const float e3x = v[2].x - v[1].x, e3z = v[2].z - v[1].z;
      const float area = std::fabs(e1x * e2z - e1z * e2x);
      const float longest =
          std::fmax(e1x * e1x + e1z * e1z, std::fmax(e2x * e2x + e2z * e2z, e3x * e3x + e3z * e3z));
      BoxTree::Box b = Grow(Grow(Grow(EmptyBox(), v[0]), v[1]), v[2]);
      // Area and longest are both in squared units, so the test does not depend on scale: edges
      // (10, 0) and (5, 0.005) give 0.05 against 0.1 and count as edge-on. Written with a
      // negation, it also catches a NaN area.
      if (!(area > 1e-3f * longest) || HasNaN(b)) {
        t.loose.push_back(fi);
        continue;
      }
      // Widens both axes by a hundredth of the longer side: a triangle 100 by 20 gains 1 unit on
      // each edge before the padding.
      const float extent = std::fmax(b.max.x - b.min.x, b.max.z - b.min.z);
      b.min.x -= 1e-2f * extent;
      b.max.x += 1e-2f * extent;
      b.min.z -= 1e-2f * extent;
      b.max.z += 1e-2f * extent;
      b = Padded(b);
      // The downward ray meets it at any height.
      b.min.y = -INFINITY;
      b.max.y = INFINITY;
      items[fi] = b;
      use[fi] = 1;
    }
    t.floors.Add(items, use);
    t.looseStart.push_back(uint32_t(t.loose.size()));
  }
  // Closes the range of the last node, as each earlier one ends where the next begins.
  t.polygonStart.push_back(uint32_t(t.polygonRecords.size()));
  t.nodes.Add(boxes, inCell);
  t.floorNodes.Add(floorBoxes, hasFloor);
}

// Bounding-box trees and x-z grids over the static level map, built when a
// map is read, so that the geometry queries (SweptBoxHitsLevel,
// PlaceOnTerrain) visit only the nodes, polygons and floor triangles near
// the query instead of all of them. They only pass over what cannot be hit:
// every box is a little larger than what it holds (so rounding in the tests
// never drops an item), and the queries make their own exact tests on what
// they are handed.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/winapi/d3dx_math.h"
#include "world/CollisionQueries.h"

struct LevelMap;

// Binary trees of boxes, each over items numbered 0..n-1, kept together in
// one store (the trees of all map nodes share it). Leaves hold their items in
// ascending order; every tree node knows the smallest item below it.
class BoxTree {
 public:
  struct Box {
    D3DXVECTOR3 min{}, max{};
  };
  // Adds the tree over the items whose use byte is set (boxes and use of one
  // length); trees are numbered in the order they are added.
  void Add(const std::vector<Box>& boxes, const std::vector<uint8_t>& use);
  void Clear();

  // Calls visit(item) for every item whose box may meet the segment.
  template <class Visit>
  void ForSegment(uint32_t tree, const SegmentBox& s, Visit&& visit) const {
    Walk(tree, [&s](const Node& n) { return !SegmentMissesBox(s, n.centre, n.half); }, 0xFFFFFFFFu,
         [&visit](uint32_t item) {
           visit(item);
           return false;
         });
  }
  // The smallest item below `limit` whose box may meet the segment and for
  // which test(item) is true; `limit` when there is none.
  template <class Test>
  uint32_t FirstForSegment(uint32_t tree, const SegmentBox& s, uint32_t limit, Test&& test) const {
    return Walk(tree, [&s](const Node& n) { return !SegmentMissesBox(s, n.centre, n.half); }, limit, test);
  }

 private:
  static constexpr uint32_t kLeaf = 0x80000000u;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  struct Node {
    D3DXVECTOR3 centre{}, half{};
    uint32_t minItem = 0;
    uint32_t a = 0;  // inner: first child; leaf: first entry of m_items
    uint32_t b = 0;  // inner: second child; leaf: kLeaf | item count
  };
  // Depth-first walk in ascending item order over the nodes that `enter`
  // accepts; `take` answers true to stop with that item as the answer.
  // Items at or above the answer so far are passed over.
  template <class Enter, class Take>
  uint32_t Walk(uint32_t tree, Enter&& enter, uint32_t limit, Take&& take) const {
    if (tree >= m_roots.size() || m_roots[tree] == kNone) return limit;
    uint32_t best = limit;
    uint32_t stack[64];
    int top = 0;
    stack[top++] = m_roots[tree];
    while (top > 0) {
      const Node& n = m_nodes[stack[--top]];
      if (n.minItem >= best || !enter(n)) continue;
      if (n.b & kLeaf) {
        const uint32_t* items = &m_items[n.a];
        const uint32_t count = n.b & ~kLeaf;
        for (uint32_t i = 0; i < count && items[i] < best; ++i)
          if (take(items[i])) {
            best = items[i];
            break;
          }
        continue;
      }
      // The child with the smaller items first: an answer there passes over
      // the other one.
      const bool swap = m_nodes[n.a].minItem > m_nodes[n.b].minItem;
      stack[top++] = swap ? n.a : n.b;
      stack[top++] = swap ? n.b : n.a;
    }
    return best;
  }

  uint32_t BuildRange(std::vector<uint32_t>& order, const std::vector<Box>& boxes, uint32_t first, uint32_t count,
                      int depth);

  std::vector<Node> m_nodes;
  std::vector<uint32_t> m_items;
  std::vector<uint32_t> m_roots;  // per tree; kNone for an empty one
};

// Grids over the x-z plane, each over items numbered 0..n-1 by their boxes,
// kept together in one store (the grids of all map nodes share it). A point
// looks in one cell; the boxes there are tested whole (x, y and z).
class XZGrids {
 public:
  // Adds the grid over the items whose use byte is set; a box that is not
  // finite in x or z is looked at by every point. Grids are numbered in the
  // order they are added.
  void Add(const std::vector<BoxTree::Box>& boxes, const std::vector<uint8_t>& use);

  // Calls visit(item) for every item of the grid whose box holds the point.
  template <class Visit>
  void ForPoint(uint32_t grid, const D3DXVECTOR3& p, Visit&& visit) const {
    if (grid >= m_grids.size()) return;
    const Grid& g = m_grids[grid];
    const BoxTree::Box* boxes = &m_boxes[g.firstBox];
    auto holds = [&p](const BoxTree::Box& b) {
      return p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z &&
             p.z <= b.max.z;
    };
    for (uint32_t i = g.firstEverywhere; i < g.endEverywhere; ++i)
      if (holds(boxes[m_everywhere[i]])) visit(m_everywhere[i]);
    const float fx = (p.x - g.minX) * g.invX, fz = (p.z - g.minZ) * g.invZ;
    if (!(fx >= 0.0f && fz >= 0.0f && fx < float(g.nx) && fz < float(g.nz))) return;
    const uint32_t cell = g.firstCell + uint32_t(fz) * g.nx + uint32_t(fx);
    for (uint32_t i = m_cellStart[cell]; i < m_cellStart[cell + 1]; ++i)
      if (holds(boxes[m_items[i]])) visit(m_items[i]);
  }

 private:
  struct Grid {
    float minX = 0, minZ = 0, invX = 0, invZ = 0;
    uint32_t nx = 0, nz = 0;
    uint32_t firstCell = 0;  // in m_cellStart (nx * nz + 1 entries from there)
    uint32_t firstEverywhere = 0, endEverywhere = 0;
    uint32_t firstBox = 0;  // item i's box is m_boxes[firstBox + i]
  };
  std::vector<Grid> m_grids;
  std::vector<uint32_t> m_cellStart, m_items, m_everywhere;
  std::vector<BoxTree::Box> m_boxes;
};

// The trees of one map slot.
struct LevelQueryTrees {
  // What the node tests of the queries read, kept together per map node.
  struct NodeRecord {
    D3DXVECTOR3 centre{}, halfExtent{};
    float halfDiagonalSq = 0;
    D3DXVECTOR3 cellCentre{}, cellHalfExtent{};
    float cellSizeValue = 0;
  };
  static constexpr uint32_t kNoCell = 0xFFFFFFFFu;

  // Tree 0: nodes that belong to a cell, by their boxes (the swept-box query).
  BoxTree nodes;
  // Grid 0: nodes that belong to a cell and have floor triangles, by the
  // region where a point can lie inside both the node's and its cell's
  // bounding spheres (the floor placement).
  XZGrids floorNodes;
  // Per node: the cell holding it (kNoCell for none) and its record.
  std::vector<uint32_t> cellOfNode;
  std::vector<NodeRecord> records;
  // What the swept-box query reads of a polygon, kept together per node in
  // polygon order (node n's polygon i is polygonRecords[polygonStart[n] +
  // i]); the material it names is read from the map.
  struct PolygonRecord {
    D3DXVECTOR3 boundsCentre{}, boundsHalfExtent{};
    float boundsHalfDiagonalSq = 0;
    D3DXVECTOR3 normal{};
    float planeD = 0;
    D3DXVECTOR3 corners[4]{};
    uint32_t flags = 0;
    uint16_t material = 0;  // used-material index
    uint8_t hasBounds = 0;
    uint8_t cornerCount = 0;  // 0: the corners lie outside the node's vertices
  };
  std::vector<uint32_t> polygonStart;
  std::vector<PolygonRecord> polygonRecords;
  // Tree n: the polygons of node n by their bounds. Polygons without bounds
  // are tested by every query that reaches the node: those of node n are
  // unbounded[unboundedStart[n] .. unboundedStart[n + 1]).
  BoxTree polygons;
  std::vector<uint32_t> unboundedStart, unbounded;
  // Grid n: the floor triangles of node n by their extent in x and z.
  // Triangles nearly edge-on from above are tested by every floor placement
  // that reaches the node (looseStart, loose as above).
  XZGrids floors;
  std::vector<uint32_t> looseStart, loose;
};

// Builds the trees of a map whose nodes, floor lists and cell grid are read.
void BuildLevelQueryTrees(LevelMap& map);

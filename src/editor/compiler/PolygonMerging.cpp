/*
 * Turns a triangle list into a polygon list by joining neighbouring triangles into quads. An index
 * from edge to triangles supplies the candidates, exact tests on corners, material and normals
 * choose among them, and a partner table records each choice from both sides. A second pass then
 * writes polygons and vertices in triangle order. The index finds a pair only if equal corners
 * give equal keys, so the key and the corner test must change together.
 */
#include "editor/compiler/PolygonMerging.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "editor/lightmaps/LightmapGeometry.h"

namespace mapc {

namespace {

// The geometric normal of a triangle; (0, 1, 0) for a degenerate one.
void GeometricNormal(const float p[3][3], float n[3]) {
  float a[3], b[3];
  Sub(p[1], p[2], a);
  Sub(p[0], p[2], b);
  Cross3(a, b, n);
  Normalise(n);
  if (n[0] == 0 && n[1] == 0 && n[2] == 0) n[1] = 1;
}

// Compares exactly, with no tolerance, and on the first two uv values only. A texture seam
// therefore keeps triangles apart, while differing light-map coordinates do not.
bool SameVertex(const SceneTriangle& a, int ca, const SceneTriangle& b, int cb) {
  return a.p[ca][0] == b.p[cb][0] && a.p[ca][1] == b.p[cb][1] && a.p[ca][2] == b.p[cb][2] &&
         a.uv[ca][0] == b.uv[cb][0] && a.uv[ca][1] == b.uv[cb][1];
}

struct VertexKey {
  // Five floats leave no padding, so comparing and hashing the raw bytes is well defined.
  float v[5];
  bool operator==(const VertexKey& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};
struct VertexKeyHash {
  size_t operator()(const VertexKey& k) const {
    size_t h = 1469598103934665603ull;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(k.v);
    for (size_t i = 0; i < sizeof k.v; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
  }
};
VertexKey KeyOf(const SceneTriangle& t, int c) {
  VertexKey k;
  k.v[0] = t.p[c][0] + 0.0f;  // -0 and 0 compare equal: one key for both
  k.v[1] = t.p[c][1] + 0.0f;
  k.v[2] = t.p[c][2] + 0.0f;
  k.v[3] = t.uv[c][0] + 0.0f;
  k.v[4] = t.uv[c][1] + 0.0f;
  return k;
}

// An edge of a triangle: its two corners' keys, the smaller first.
struct EdgeKey {
  VertexKey a, b;
  bool operator==(const EdgeKey& o) const { return a == o.a && b == o.b; }
};
struct EdgeKeyHash {
  size_t operator()(const EdgeKey& k) const { return VertexKeyHash()(k.a) * 31 + VertexKeyHash()(k.b); }
};
EdgeKey EdgeOf(const SceneTriangle& t, int c0, int c1) {
  EdgeKey e{KeyOf(t, c0), KeyOf(t, c1)};
  // This is byte order, not numeric order; it only has to be consistent, so that two neighbours
  // running along the edge in opposite directions get the same key.
  if (std::memcmp(e.b.v, e.a.v, sizeof e.a.v) < 0) std::swap(e.a, e.b);
  return e;
}

}  // namespace

// Pairing is greedy: each triangle takes the lowest later index that fits and is never paired
// again. The normals of valid triangles in tris are overwritten on the way. With 10 valid
// triangles and 3 quads found, merged receives 7 polygons and 3 * 4 + 4 * 3 = 24 vertices.
uint32_t FindNGons(std::vector<SceneTriangle>& tris, SceneGeometry& merged,
                   const std::function<void(uint32_t)>& progress) {
  std::vector<MapPolygon>& polygons = merged.polygons;
  std::vector<MergedVertex>& vertices = merged.vertices;
  const size_t n = tris.size();
  std::vector<int32_t> partner(n, -1);
  for (SceneTriangle& t : tris)
    if (t.valid) GeometricNormal(t.p, t.normal);
  // Two triangles that share exactly two corners share an edge: candidates
  // come from an index of the triangles by edge (a fan around one vertex
  // stays cheap).
  std::unordered_map<EdgeKey, std::vector<uint32_t>, EdgeKeyHash> byEdge;
  for (size_t i = 0; i < n; ++i) {
    if (!tris[i].valid) continue;
    for (int c = 0; c < 3; ++c) {
      auto& list = byEdge[EdgeOf(tris[i], c, (c + 1) % 3)];
      // A triangle with corners A, B, A yields the edge AB twice. Since i only grows, looking at
      // the last entry is enough to list it once.
      if (list.empty() || list.back() != i) list.push_back(uint32_t(i));
    }
  }
  uint32_t quads = 0;
  std::vector<uint32_t> candidates;
  for (size_t i = 0; i < n; ++i) {
    if (progress) progress(uint32_t(i));
    const SceneTriangle& a = tris[i];
    if (!a.valid || partner[i] >= 0) continue;
    candidates.clear();
    for (int c = 0; c < 3; ++c) {
      auto it = byEdge.find(EdgeOf(a, c, (c + 1) % 3));
      if (it == byEdge.end()) continue;
      for (uint32_t j : it->second)
        if (j > i) candidates.push_back(j);
    }
    // Sorting joins the lists of the three edges, so the lowest index wins whichever edge it came
    // from; a triangle found through two edges is then tried once.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (uint32_t j : candidates) {
      const SceneTriangle& b = tris[j];
      if (!b.valid || partner[j] >= 0 || b.material != a.material) continue;
      int shared = 0;
      for (int ca = 0; ca < 3; ++ca)
        for (int cb = 0; cb < 3; ++cb)
          if (SameVertex(a, ca, b, cb)) {
            shared++;
            break;
          }
      // Three shared corners mean the same triangle again or its reverse side, which has no fourth
      // corner to add.
      if (shared != 2) continue;
      bool pair;
      // The flag of the lower-indexed triangle decides. Smooth polygons need identical normals;
      // others may differ by about 1.1 degrees, as the cosine of that angle is 0.9998.
      if (a.flags & PolygonFlags::SmoothNormals)
        pair = a.normal[0] == b.normal[0] && a.normal[1] == b.normal[1] && a.normal[2] == b.normal[2];
      else
        pair = Dot(a.normal, b.normal) >= 0.9998f;
      if (pair) {
        partner[i] = int32_t(j);
        partner[j] = int32_t(i);
        quads++;
        break;
      }
    }
  }
  polygons.clear();
  vertices.clear();
  auto putVertex = [&](const SceneTriangle& t, int c) {
    MergedVertex v;
    std::memcpy(v.pos, t.p[c], 12);
    // Sixteen bytes are all four uv values, so the light-map pair travels along although matching
    // ignored it.
    std::memcpy(v.tex, t.uv[c], 16);
    vertices.push_back(v);
  };
  for (size_t i = 0; i < n; ++i) {
    const SceneTriangle& t = tris[i];
    // A quad is written at the place of its lower-indexed half; the other half is passed over
    // here.
    if (partner[i] >= 0 && size_t(partner[i]) < i) continue;
    if (partner[i] < 0 && !t.valid) continue;
    MapPolygon p;
    p.firstVertex = uint32_t(vertices.size());
    p.material = t.material;
    std::memcpy(p.normal, t.normal, 12);
    if (partner[i] < 0) {
      // The Quad bit must follow the pairing alone, whatever the input triangle carried.
      p.flags = t.flags & ~PolygonFlags::Quad;
      for (int c = 0; c < 3; ++c) {
        putVertex(t, c);
        std::memcpy(p.vertexNormals[c], t.vertexNormals[c], 12);
      }
    } else {
      const SceneTriangle& b = tris[size_t(partner[i])];
      p.flags = t.flags | PolygonFlags::Quad;
      int unshared = 0;
      for (int ca = 0; ca < 3; ++ca) {
        bool found = false;
        for (int cb = 0; cb < 3; ++cb) found = found || SameVertex(t, ca, b, cb);
        if (!found) unshared = ca;
      }
      int bUnshared = 0;
      for (int cb = 0; cb < 3; ++cb) {
        bool found = false;
        for (int ca = 0; ca < 3; ++ca) found = found || SameVertex(t, ca, b, cb);
        if (!found) bUnshared = cb;
      }
      // Starting at the unshared corner keeps the winding and puts the shared edge at places 1 and
      // 2. For a triangle A, B, C whose neighbour adds D across edge AB, unshared is 2 and the
      // order becomes C, A, B, D. The halves are then (0, 1, 2) and (3, 2, 1), the split the
      // shadow test relies on; this is not the order around the outline.
      for (int k = 0; k < 3; ++k) {
        int c = (unshared + k) % 3;
        putVertex(t, c);
        std::memcpy(p.vertexNormals[k], t.vertexNormals[c], 12);
      }
      putVertex(b, bUnshared);
      std::memcpy(p.vertexNormals[3], b.vertexNormals[bUnshared], 12);
    }
    polygons.push_back(p);
  }
  return quads;
}

}  // namespace mapc

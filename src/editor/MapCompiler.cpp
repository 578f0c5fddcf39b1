/*
 * Compiles the text of an exported scene into a level map and a separate list of dynamic objects.
 * CompileSceneFile loads the text, CompileSceneText parses it, BakeScene merges triangles into
 * polygons, places the static meshes and runs Baker, and WriteLevelMap turns the result into
 * bytes. The stages share one AseScene and one CompiledMap and must run in that order: Baker's
 * packing step replaces block indices with page indices, which the writer then stores. A failing
 * stage returns false with its reason in error, and the output files are written only after every
 * stage has succeeded.
 */
#include "editor/MapCompiler.h"

#include "persons/MapModelData.h"
#include "persons/ModelTable.h"
#include "platform/d3dx/d3dx_math.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <sstream>
#include <unordered_map>

namespace mapc {

namespace {

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Sub(const float a[3], const float b[3], float r[3]) {
  for (int i = 0; i < 3; ++i) r[i] = a[i] - b[i];
}
void Cross3(const float a[3], const float b[3], float r[3]) {
  r[0] = a[1] * b[2] - a[2] * b[1];
  r[1] = a[2] * b[0] - a[0] * b[2];
  r[2] = a[0] * b[1] - a[1] * b[0];
}
// A zero vector is left as it is instead of being divided by zero; GeometricNormal relies on this
// to recognise a degenerate triangle.
void Normalise(float v[3]) {
  float l = std::sqrt(Dot(v, v));
  if (l > 0)
    for (int i = 0; i < 3; ++i) v[i] /= l;
}

// The geometric normal of a triangle; (0, 1, 0) for a degenerate one.
void GeometricNormal(const float p[3][3], float n[3]) {
  float a[3], b[3];
  // The corner order fixes which side is the front. Corners (0,0,0), (1,0,0), (0,0,1) give a =
  // (1,0,-1) and b = (0,0,-1), whose cross product is (0,1,0). Swapping two corners would turn the
  // normal round and with it the lit side.
  Sub(p[1], p[2], a);
  Sub(p[0], p[2], b);
  Cross3(a, b, n);
  Normalise(n);
  if (n[0] == 0 && n[1] == 0 && n[2] == 0) n[1] = 1;
}

// Exact comparison of the position and the first texture coordinate pair. Triangles that meet at a
// texture seam therefore share no corner here and are not merged, which would otherwise stretch
// the texture across the seam.
bool SameVertex(const SceneTriangle& a, int ca, const SceneTriangle& b, int cb) {
  return a.p[ca][0] == b.p[cb][0] && a.p[ca][1] == b.p[cb][1] && a.p[ca][2] == b.p[cb][2] &&
         a.uv[ca][0] == b.uv[cb][0] && a.uv[ca][1] == b.uv[cb][1];
}

// Compared as raw bytes, so equality agrees with the hash below. This works only because KeyOf
// turns -0 into 0 first; five floats leave no padding bytes that could differ.
struct VertexKey {
  float v[5];
  bool operator==(const VertexKey& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};
// Mixes in each byte of the key. Keys that compare equal have equal bytes and so equal hashes,
// which the unordered map requires.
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
  // The order is that of the bytes and has no numeric meaning; it only has to be the same for both
  // triangles. Neighbours usually run along their common edge in opposite directions, and the swap
  // gives both the same key.
  if (std::memcmp(e.b.v, e.a.v, sizeof e.a.v) < 0) std::swap(e.a, e.b);
  return e;
}

}  // namespace

// ---------------------------------------------------------------------------
// Polygon merging
// ---------------------------------------------------------------------------

uint32_t FindNGons(std::vector<SceneTriangle>& tris, std::vector<MergedPolygon>& polygons,
                   std::vector<MergedVertex>& vertices, const std::function<void(uint32_t)>& progress) {
  // Pairs triangles greedily in index order and then writes out one polygon per pair or single
  // triangle. Returns the number of pairs. The result depends on the order of the input and not on
  // the order inside the hash map, so the same scene gives the same polygons.
  const size_t n = tris.size();
  // The index of the triangle each one is merged with, -1 for none. It is kept symmetric: when i
  // points to j, j points to i, and neither can be taken again.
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
      // A triangle with repeated corners can produce the same edge twice. Since i only grows,
      // looking at the last entry is enough to avoid listing it twice.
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
      // Only higher indices are taken, so each pair is tried once, from its lower-numbered
      // triangle.
      for (uint32_t j : it->second)
        if (j > i) candidates.push_back(j);
    }
    // Sorting makes the lowest eligible index win and brings duplicates together for unique; a
    // triangle sharing several edges would otherwise appear more than once.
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
      // Three shared corners mean the same triangle again or its reverse side, and there is no
      // fourth corner to build a quad from.
      if (shared != 2) continue;
      bool pair;
      // Triangles with flag 0x8000 must have identical face normals. For the others a dot product
      // of 0.9998 allows a bend of about 1.15 degrees, so a merged quad may be very slightly
      // non-planar.
      if (a.flags & 0x8000u)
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
    // Copies four floats. The second pair is only carried along: LayoutPolygon overwrites it with
    // the light-map coordinates.
    std::memcpy(v.tex, t.uv[c], 16);
    vertices.push_back(v);
  };
  for (size_t i = 0; i < n; ++i) {
    const SceneTriangle& t = tris[i];
    // A pair is written out when its lower index comes up, so the higher one is skipped here.
    if (partner[i] >= 0 && size_t(partner[i]) < i) continue;
    if (partner[i] < 0 && !t.valid) continue;
    MergedPolygon p;
    p.firstVertex = uint32_t(vertices.size());
    p.material = t.material;
    std::memcpy(p.normal, t.normal, 12);
    if (partner[i] < 0) {
      // Bit 0 tells the two polygon shapes apart: cleared for three corners, set below for four.
      // Whatever the scene had in this bit is replaced.
      p.flags = t.flags & ~1u;
      for (int c = 0; c < 3; ++c) {
        putVertex(t, c);
        std::memcpy(p.vertexNormals[c], t.vertexNormals[c], 12);
      }
    } else {
      const SceneTriangle& b = tris[size_t(partner[i])];
      p.flags = t.flags | 1u;
      // Finds the one corner of each triangle that the other lacks. These two become corners 0 and
      // 3 of the quad, at opposite ends of the diagonal.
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
      // Starts at the unshared corner and keeps the winding. If t shares its corners 0 and 2,
      // unshared is 1 and the order is 1, 2, 0, then b's own corner. The diagonal thus runs
      // between quad corners 1 and 2, and the quad splits into (0,1,2) and (3,2,1), the split that
      // the shadow and normal code below depends on.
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

// ---------------------------------------------------------------------------
// Geometry tests
// ---------------------------------------------------------------------------

bool PointInBox(float minX, float maxX, float minZ, float maxZ, float minY, float maxY, const float p[3]) {
  // The bounds come in the order x, z, y, unlike the point's x, y, z. All six faces count as
  // inside.
  return p[0] >= minX && p[0] <= maxX && p[2] >= minZ && p[2] <= maxZ && p[1] >= minY && p[1] <= maxY;
}

namespace {
// Picks the two coordinates left when the dominant axis of the normal is dropped, matching
// ProjectionAxisOf: 1 drops z, 2 drops y, 4 drops x. For 4 the order is y, z while Baker::Project
// uses z, y; barycentric weights do not depend on that order.
void Axes(int axis, int& a, int& b) {
  switch (axis) {
    case 1: a = 0; b = 1; break;
    case 2: a = 0; b = 2; break;
    default: a = 1; b = 2; break;  // 4 (and any other value): y, z
  }
}
}  // namespace

// Solves P = A + beta (B - A) + gamma (C - A) in the projection plane. Both weights are set even
// when the point lies outside and false is returned; SampleNormal uses them then to extrapolate.
// The small tolerance keeps points on an edge inside.
bool PolygonPointBarycentric(const float P[3], const float A[3], const float B[3], const float C[3], int axis,
                             float& beta, float& gamma) {
  int a, b;
  Axes(axis, a, b);
  const float h = P[a] - A[a], m = B[a] - A[a], l = C[a] - A[a];
  const float t = P[b] - A[b], v = B[b] - A[b], u = C[b] - A[b];
  bool inside;
  if (m != 0) {
    gamma = (t * m - v * h) / (u * m - v * l);
    inside = gamma >= -0.001f && gamma <= 1.001f;
    beta = (h - gamma * l) / m;
  } else {
    // AB has no extent along the first coordinate, so gamma follows from that coordinate alone and
    // the division by m is avoided. With A = (0,0), B = (0,2), C = (4,0) and P = (1,1), gamma is
    // 1/4 and beta is (1 - 0) / 2 = 0.5.
    gamma = h / l;
    inside = gamma >= 0 && gamma <= 1;
    beta = (t - gamma * u) / v;
  }
  if (beta < -0.001f || beta + gamma > 1.001f) inside = false;
  return inside;
}

// Intersects the line with the polygon's plane and tests the point in two dimensions. It does not
// check the sign or size of the distance t, so the caller must have bounded it, as
// TraceShadowSegment does. The weights are written only on a hit.
bool RayHitsPolygon(const float O[3], const float D[3], const float A[3], const float B[3], const float C[3],
                    const float normal[3], float d, int axis, float& beta, float& gamma) {
  const float s = Dot(normal, D);
  if (s > -0.0001f && s < 0.0001f) return false;
  // The plane is normal . x + d = 0. For the plane y = 10 (normal (0,1,0), d = -10), a ray from
  // the origin straight up has s = 1 and t = 10.
  const float t = -(Dot(normal, O) + d) / s;
  float H[3];
  for (int i = 0; i < 3; ++i) H[i] = O[i] + t * D[i];
  int a, b;
  Axes(axis, a, b);
  const float w = B[a] - A[a], v = C[a] - A[a], u = H[a] - A[a];
  const float o = B[b] - A[b], q = C[b] - A[b], r = H[b] - A[b];
  float g, be;
  if (w != 0) {
    g = (r * w - o * u) / (q * w - o * v);
    // The negated form also rejects NaN, which a triangle without area in the projection can
    // produce through 0 / 0.
    if (!(g >= 0 && g <= 1)) return false;
    be = (u - g * v) / w;
  } else {
    g = u / v;
    if (!(g >= 0 && g <= 1)) return false;
    be = (r - g * q) / o;
  }
  if (!(be >= 0) || be + g > 1) return false;
  beta = be;
  gamma = g;
  return true;
}

// Brings a coordinate into 0..1, the range the texel lookup in TraceShadowSegment needs to stay
// within the image: 2.25 becomes 0.25, -0.25 becomes 0.75, and exactly 1 stays 1.
static float WrapTextureCoordinate(float c) {
  if (!std::isfinite(c)) return 0.0f;
  // Limits the number of rounds of the loops below for far-out values. The fraction is lost in
  // that case: 73.4 becomes 10 and ends as 1.
  if (c > 50) c = 10;
  if (c < -50) c = -10;
  while (c > 1) c -= 1;
  while (c < 0) c += 1;
  return std::min(1.0f, std::max(0.0f, c));
}

// The Möller-Trumbore test. It accepts hits from both sides of the triangle and reports no
// distance, so the caller has to check separately that the hit lies within its segment.
bool RayHitsTriangle(const float O[3], const float D[3], const float v0[3], const float v1[3], const float v2[3],
                     float& u, float& v) {
  float e1[3], e2[3], p[3], s[3], q[3];
  Sub(v1, v0, e1);
  Sub(v2, v0, e2);
  Cross3(D, e2, p);
  const float det = Dot(e1, p);
  if (det >= -0.001f && det <= 0.001f) return false;
  Sub(O, v0, s);
  u = Dot(s, p) / det;
  // signbit also turns away -0.0, which a plain u < 0 would let through. u and v may already have
  // been changed when false is returned.
  if (std::signbit(u) || u > 1) return false;
  Cross3(s, e1, q);
  v = Dot(D, q) / det;
  return !std::signbit(v) && u + v <= 1;
}

// Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2, where std::round would give
// -3.
float RoundHalfUp(float x) {
  const float f = std::floor(x);
  return x - f >= 0.5f ? f + 1 : f;
}

// ---------------------------------------------------------------------------
// Layout sizes and the light term
// ---------------------------------------------------------------------------

uint8_t ProjectionAxisOf(const float n[3]) {
  // Chooses the projection plane in which the polygon appears largest. The dropped component is
  // then the greatest of the normal, which keeps the division in PlanePoint well away from zero.
  // The tests run in order and a later one wins a tie, so (1,1,1) gives 2 and (1,0,1) gives 1.
  const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  uint8_t axis = 4;
  if (ay <= ax && az <= ax) axis = 4;
  if (ax <= az && ay <= az) axis = 1;
  if (ax <= ay && az <= ay) axis = 2;
  return axis;
}

// Turns the polygon's extent into a block size, including a border of one lumel on each side. At
// the default density of 0.05, an extent of 1000 x 300 gives 50 x 15, then 50 x 14 after rounding
// down to even, and a block of 52 x 16.
void LightmapBlockSize(float eu, float ev, int quality, uint32_t flags, uint8_t& width, uint8_t& height) {
  const float density = quality == 1 ? 0.1f : quality == 2 ? 0.033333335f : quality == 3 ? 0.025f : 0.05f;
  auto even = [](int v) { return v & ~1; };
  // The cap keeps a huge extent within the range of int before the conversion.
  int sx = even(int(std::min(eu * density, 100000.0f)));
  int sy = even(int(std::min(ev * density, 100000.0f)));
  auto clampSide = [](int& v) {
    // Anything below 4 becomes 2, so no block ends up without interior lumels. The upper limit of
    // 192 plus the border is 194, which still fits the 8-bit width and height.
    if (v < 4) v = 2;
    if (v > 192) v = 192;
  };
  // This enlargement comes before the first clamp and the reductions after it. A side already cut
  // to 192 and then divided by 8 ends at 24; dividing before the clamp would give a different size
  // for large polygons.
  if (flags & 0x4) {
    sx *= 4;
    sy *= 4;
  }
  clampSide(sx);
  clampSide(sy);
  if (flags & 0x2) {
    sx /= 2;
    sy /= 2;
  }
  if (flags & 0x10000) {
    sx /= 8;
    sy /= 8;
  }
  if (flags & 0x8) sx = sy = 2;
  if (flags & 0x200) {
    sx = sy = 2;
  } else {
    clampSide(sx);
    clampSide(sy);
  }
  // Halving can leave an odd side, so it is made even once more: 50 / 2 = 25 becomes 24, and 26
  // with the border. The smallest result is 4, which SampleBlock relies on when it divides by the
  // width minus 2.
  width = uint8_t(even(sx) + 2);
  height = uint8_t(even(sy) + 2);
}

namespace {
int ClampCount(double v, int lo, int hi) {
  // Written as a negation so that NaN yields the lower limit as well.
  if (!(v >= double(lo))) return lo;
  if (v > double(hi)) return hi;
  return int(v);
}
}  // namespace

// The sizes are worked out in double precision, so that a level of 50000
// units gets ceil(50000 x 0.0005) = 25 cells and not 26.
void OccluderGridSize(const float e[3], uint32_t polygons, int n[3]) {
  // An integer division on purpose of the formula: the factor stays 1 up to 32767 polygons and
  // becomes 2 at 32768. A level 50000 units wide then asks for 50 cells instead of 25 and is
  // limited to 32.
  double f = double(polygons / 16384);
  if (f < 1) f = 1;
  n[0] = ClampCount(std::ceil(f * e[0] * 0.0005), 5, 32);
  n[1] = ClampCount(std::ceil(f * e[1] * 0.001), 5, 32);
  n[2] = ClampCount(std::ceil(f * e[2] * 0.0005), 5, 32);
}

void OctreeGridSize(const float e[3], int n[3]) {
  // Above 5000 units the factor grows with the extent, so the cell count rises with its square.
  // For 12000 units along x the factor is 2.4, and 2.4 x 12000 x 0.0005 = 14.4 gives 15 cells.
  const double fx = std::max(e[0] * 0.0002, 1.0), fy = std::max(e[1] * 0.0002, 1.0),
               fz = std::max(e[2] * 0.0002, 1.0);
  n[0] = ClampCount(std::ceil(fx * e[0] * 0.0005), 10, 32);
  n[1] = ClampCount(std::ceil(fy * e[1] * 0.001), 10, 32);
  n[2] = ClampCount(std::ceil(fz * e[2] * 0.0005), 10, 32);
}

// Computes the unshadowed light of one source at a point. The result is in blue, green, red order,
// the reverse of l.colour, and the baking code keeps that order throughout. On false L is not
// written, so callers must not read it.
bool LightTermAt(const SceneLight& l, const float P[3], const float Nn[3], bool twoSided, bool toon, float L[3]) {
  float d[3];
  Sub(l.position, P, d);
  const float dist = std::sqrt(Dot(d, d));
  float a = 1;
  if (l.attenuation) {
    if (dist > l.farDist) return false;
    // Full strength up to nearDist, then a straight line down to 0 at farDist: with 100 and 300, a
    // distance of 150 gives 0.75. Equal distances are handled separately because the slope would
    // divide by zero.
    if (dist < l.nearDist)
      a = 1;
    else if (l.farDist == l.nearDist)
      a = 0;
    else
      a = 1 - (dist - l.nearDist) / (l.farDist - l.nearDist);
  }
  float dir[3] = {0, 0, 0};
  // A point exactly at the light has no direction. It keeps the zero vector, which gives c = 0 and
  // no light instead of NaN.
  if (dist > 0)
    for (int i = 0; i < 3; ++i) dir[i] = d[i] / dist;
  float c;
  const float planeSide = Dot(l.plane, P) + l.plane[3];
  if (l.type == 1) {
    // For this type the light is parallel: direction points from the surface towards the light and
    // the position plays no part in the angle. Points on the positive side of the light's plane
    // receive nothing.
    c = Dot(Nn, l.direction);
    if (planeSide > 0) return false;
  } else if (l.type == 2) {
    if (planeSide > 0) return false;
    // Hotspot and falloff are compared with a cosine, so the larger one belongs to the narrower
    // cone. With falloff 0.8 and hotspot 0.9, a cosine of 0.85 gives half strength. The absolute
    // value accepts both directions of the axis; the plane test above decides the side.
    const float k = std::fabs(Dot(l.direction, dir));
    if (k <= l.falloff) return false;
    if (k <= l.hotspot && l.hotspot != l.falloff) a *= (k - l.falloff) / (l.hotspot - l.falloff);
    c = Dot(Nn, dir);
  } else {
    c = Dot(Nn, dir);
  }
  // A two-sided surface is lit from behind as strongly as from the front.
  if (twoSided) c = std::fabs(c);
  if (toon) {
    if (c <= 0) return false;
    if (c > 1) c = 1;
    // A linear ramp of 64 steps stands for the toon ramp texture.
    c = float(int(c * 63)) / 63.0f;
  }
  // Also ends the case where the toon ramp rounded a small cosine down to step 0, and a cosine
  // that is NaN.
  if (!(c > 0)) return false;
  const float k = l.intensity * c * a;
  L[0] = l.colour[2] * k;
  L[1] = l.colour[1] * k;
  L[2] = l.colour[0] * k;
  return true;
}

// ---------------------------------------------------------------------------
// Light-map pages
// ---------------------------------------------------------------------------

bool LightmapPages::Fits(const LightmapPage& page, int x, int y, int width, int height) const {
  if (m_alwaysFits) return true;
  if (x + width > kPageSize || y + height > kPageSize) return false;
  for (int j = 0; j < height; ++j) {
    const uint8_t* row = &page.occupancy[size_t(y + j) * kPageSize + size_t(x)];
    for (int i = 0; i < width; ++i)
      if (row[i]) return false;
  }
  return true;
}

bool LightmapPages::Allocate(const LightmapBlock& block, int& outPage, int& outX, int& outY) {
  // First-fit search over pages, then rows, then columns. On success it copies the block's lumels
  // into the page and marks the area as taken; the caller counts the block in page.blocks. False
  // means that none of the m_maxPages pages had a place.
  const int w = block.width, h = block.height;
  for (int pi = 0; pi < m_maxPages; ++pi) {
    // Pages are added only when the search reaches them, and their texels are allocated further
    // down, when a block is about to be tried there.
    if (size_t(pi) >= m_pages.size()) m_pages.emplace_back();
    LightmapPage& page = m_pages[size_t(pi)];
    if (page.used >= uint32_t(kPageSize * kPageSize)) continue;
    // A page without that many free texels has no place for the block.
    if (!m_alwaysFits && page.used + uint32_t(w * h) > uint32_t(kPageSize * kPageSize)) continue;
    if (!page.Created()) {
      page.texels.assign(size_t(kPageSize) * kPageSize * 3, 0.0f);
      page.occupancy.assign(size_t(kPageSize) * kPageSize, 0);
      page.firstFree.assign(kPageSize, 0);
      page.size = kPageSize;
      page.blocks = 0;
    }
    for (int y = 0; y < kPageSize; ++y) {
      if (!m_alwaysFits && y + h > kPageSize) break;  // no later row can hold it either
      // All columns of this row before firstFree are taken, so the search can start there without
      // missing a place.
      const int c = page.firstFree[size_t(y)];
      for (int x = c; x < kPageSize; ++x) {
        if (!m_alwaysFits && x + w > kPageSize) break;
        // The rightmost taken texel of the first row that has one: no
        // place from here to that column fits, so the search goes on past it.
        int blocked = -1;
        if (!m_alwaysFits)
          for (int j = 0; j < h && blocked < 0; ++j) {
            const uint8_t* row = &page.occupancy[size_t(y + j) * kPageSize + size_t(x)];
            for (int i = w - 1; i >= 0; --i)
              if (row[i]) {
                blocked = i;
                break;
              }
          }
        if (blocked < 0) {
          page.used += uint32_t(w * h);
          // The hint may move only when the block was placed right at it; otherwise free texels
          // would be left behind it. Only the top row of the block is updated here, and lower rows
          // catch up one column at a time further down.
          if (x == c) page.firstFree[size_t(y)] = uint16_t(std::min(x + w, kPageSize));
          // The limits matter in the always-fits mode, where nothing has checked that the block
          // lies inside the page.
          for (int j = 0; j < h && y + j < kPageSize; ++j)
            for (int i = 0; i < w && x + i < kPageSize; ++i) {
              const size_t t = size_t(y + j) * kPageSize + size_t(x + i);
              std::memcpy(&page.texels[t * 3], &block.lumels[(size_t(j) * w + i) * 3], 12);
              page.occupancy[t] = 1;
            }
          outPage = pi;
          outX = x;
          outY = y;
          return true;
        }
        if (x == c && page.occupancy[size_t(y) * kPageSize + size_t(x)]) page.firstFree[size_t(y)]++;
        // With a taken texel at offset 3 and x = 10, x becomes 13 here and 14 after the loop's own
        // step, the first start that clears this texel.
        x += blocked;  // the loop adds the one past it
      }
    }
  }
  // Pages created only for the search stay out of the count.
  while (!m_pages.empty() && m_pages.back().blocks == 0 && m_pages.back().used == 0) m_pages.pop_back();
  return false;
}

// Maps a coordinate within the block to the page, pulled in by the border. For a block 52 wide at
// x = 100, u = 0 gives 101/512 and u = 1 gives 151/512, so filtering at the polygon's edge reads
// the block's own border lumel and not its neighbour in the page.
float BlockToPage(float u, int w, int x) {
  const float P = float(kPageSize);
  return ((u - 0.5f) * (1.0f - 2.0f / float(w)) + 0.5f) * (float(w) / P) + float(x) / P;
}

// ---------------------------------------------------------------------------
// Baking
// ---------------------------------------------------------------------------

namespace {

struct Bounds {
  float centre[3], min[3], max[3], half[3];
};

// The box is later fitted to the polygons listed here. It can reach beyond the regular grid cell,
// since a polygon is listed in one cell only, however far it extends.
struct Cell {
  float centre[3] = {}, radius = 0, min[3] = {}, max[3] = {}, half[3] = {};
  std::vector<uint32_t> polygons;
};

struct Grid {
  int nx = 5, ny = 5, nz = 5;
  float min[3] = {}, size[3] = {};
  // Index of the first cell (in y, x, z order) whose closed box holds p; -1 none.
  int CellOf(const float p[3]) const {
    int idx[3];
    const int n[3] = {nx, ny, nz};
    for (int a = 0; a < 3; ++a) {
      // An axis along which the level has no extent has no cells, and the division below would
      // fail.
      if (!(size[a] > 0)) return -1;
      int i = int(std::floor((p[a] - min[a]) / size[a]));
      i = std::max(0, std::min(i, n[a] - 1));
      // A point on a border belongs to both closed boxes, and the lower one is wanted: with cells
      // of size 10 from 0, position 20 computes as cell 2 and is moved to cell 1.
      if (i > 0 && p[a] <= min[a] + float(i) * size[a]) i--;
      // Checks the cell against its real borders, because the division may have rounded into the
      // wrong neighbour. Points outside the grid were clamped to an edge cell above and are
      // recognised here.
      if (p[a] < min[a] + float(i) * size[a] || p[a] > min[a] + float(i + 1) * size[a]) {
        if (i + 1 < n[a] && p[a] >= min[a] + float(i + 1) * size[a] && p[a] <= min[a] + float(i + 2) * size[a])
          i++;
        else
          return -1;
      }
      idx[a] = i;
    }
    // z runs fastest, then x, then y. With nx = nz = 5, the cell x = 2, y = 1, z = 3 has index (5
    // + 2) x 5 + 3 = 38.
    return (idx[1] * nx + idx[0]) * nz + idx[2];
  }
};

// Assigns every polygon the first cell holding one of its corners.
std::vector<int32_t> AssignCells(const Grid& g, const std::vector<MergedPolygon>& polys,
                                 const std::vector<MergedVertex>& verts) {
  std::vector<int32_t> cell(polys.size(), -1);
  for (size_t pi = 0; pi < polys.size(); ++pi) {
    const MergedPolygon& p = polys[pi];
    // Takes the smallest index among the corners, so the order of the corners has no influence. A
    // polygon with no corner inside the grid stays at -1.
    int best = -1;
    for (uint32_t c = 0; c < p.Corners(); ++c) {
      int idx = g.CellOf(verts[p.firstVertex + c].pos);
      if (idx >= 0 && (best < 0 || idx < best)) best = idx;
    }
    cell[pi] = best;
  }
  return cell;
}

// What one baking thread keeps for itself.
struct BakeContext {
  float tint[4] = {};             // opacity and tint of the last shadow segment
  std::vector<int> newSlots;      // dynamic slots the polygon took, in order
  std::minstd_rand random{4242};  // darkening of "dirt" polygons
  uint64_t samples = 0;           // light samples taken
};

// Runs fn(i, context) for i in 0..n-1 on `threads` threads (0: one per core).
template <class F>
uint64_t ParallelFor(uint32_t n, int threads, F fn) {
  unsigned count = threads > 0 ? unsigned(threads) : std::max(1u, std::thread::hardware_concurrency());
  // No more threads than items, but at least one context, so that n = 0 still works.
  count = std::max(1u, std::min<unsigned>(count, n));
  std::atomic<uint32_t> next{0};
  std::vector<BakeContext> contexts(count);
  auto work = [&](BakeContext& ctx) {
    // The shared counter hands each index to exactly one thread, in no fixed order between
    // threads. fn may therefore write only what belongs to its own index or to its context.
    for (uint32_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) fn(i, ctx);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < count; ++t) pool.emplace_back(work, std::ref(contexts[t]));
  // The calling thread works too, with context 0. The contexts are read again only after all the
  // others have been joined.
  work(contexts[0]);
  for (std::thread& t : pool) t.join();
  uint64_t samples = 0;
  for (const BakeContext& c : contexts) samples += c.samples;
  return samples;
}

constexpr uint32_t kPendingBlock = 0xFFFFFFFEu;  // a slot whose block is made after the phase

// Runs the whole light computation through Run. It keeps references to the caller's scene,
// settings, result, log and error text, so these must outlive it. During the parallel phases the
// scene and the occluder cells are only read.
struct Baker {
  AseScene& scene;
  const CompileSettings& settings;
  CompiledMap& out;
  SummaryLog& log;
  std::string& error;
  std::function<void(const char*)> status;
  // Samples per axis of a lumel; every lumel that is lit by rays takes N x N of them.
  int N = 1;
  std::vector<Bounds> bounds;
  std::vector<Cell> cells;
  // Indices of the cells that hold polygons, so the shadow test need not walk the empty ones.
  std::vector<uint32_t> filledCells;
  std::mutex sayMutex;
  std::chrono::steady_clock::time_point start, phaseStart;

  Baker(AseScene& s, const CompileSettings& st, CompiledMap& o, SummaryLog& l, std::string& e)
      : scene(s), settings(st), out(o), log(l), error(e) {}

  // The worker threads report through here. The lock lets one call at a time into the status
  // callback, which therefore need not be thread-safe itself.
  void Say(const char* text) {
    std::lock_guard<std::mutex> lock(sayMutex);
    if (status) status(text);
  }

  // -- smooth normals, grid ------------------------------------------------

  void CheckSmoothNormals() {
    // Comparing each corner with the next is enough to know whether all are equal. When they are,
    // flag 0x8000 is cleared: SampleNormal then takes the face normal, and WriteOctree leaves the
    // four vertex normals out of the file.
    for (MergedPolygon& p : out.polygons) {
      bool same = true;
      for (uint32_t c = 0; c + 1 < p.Corners(); ++c)
        same = same && std::memcmp(p.vertexNormals[c], p.vertexNormals[c + 1], 12) == 0;
      p.normalsDiffer = same ? 0 : 1;
      if (same) p.flags &= ~0x8000u;
    }
  }

  // Sorts the polygons into cells and computes the boxes that TraceShadowSegment rejects against.
  // It must be finished before any sampling starts.
  void BuildOccluderGrid() {
    const auto& polys = out.polygons;
    const auto& verts = out.vertices;
    Grid g;
    float e[3];
    for (int a = 0; a < 3; ++a) e[a] = scene.boxMax[a] - scene.boxMin[a];
    int n[3];
    OccluderGridSize(e, uint32_t(polys.size()), n);
    g.nx = n[0];
    g.ny = n[1];
    g.nz = n[2];
    for (int a = 0; a < 3; ++a) {
      g.min[a] = scene.boxMin[a];
      g.size[a] = e[a] / float(n[a]);
    }
    CheckSmoothNormals();
    Say("Generate BSphere\n Y:0 X:0 Z:0\n");
    std::vector<int32_t> polygonCell = AssignCells(g, polys, verts);
    Say("Build BBox");
    cells.assign(size_t(g.nx) * g.ny * g.nz, Cell());
    // Polygons without a cell enter no list, so shadow rays do not test them. The lists are in
    // ascending polygon order.
    for (size_t pi = 0; pi < polys.size(); ++pi)
      if (polygonCell[pi] >= 0) cells[size_t(polygonCell[pi])].polygons.push_back(uint32_t(pi));
    Say("Build BBox2");
    bounds.resize(polys.size());
    for (size_t pi = 0; pi < polys.size(); ++pi) {
      Bounds& b = bounds[pi];
      for (int a = 0; a < 3; ++a) {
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
    filledCells.clear();
    for (size_t ci = 0; ci < cells.size(); ++ci) {
      Cell& cell = cells[ci];
      if (cell.polygons.empty()) continue;
      filledCells.push_back(uint32_t(ci));
      for (int a = 0; a < 3; ++a) {
        cell.min[a] = 1e8f;
        cell.max[a] = -1e8f;
      }
      for (uint32_t pi : cell.polygons)
        for (int a = 0; a < 3; ++a) {
          // The cell's box is the union of its polygons' full boxes and not the grid cell. Culling
          // with the grid cell would miss the parts of large polygons that stick out of it.
          cell.min[a] = std::min(cell.min[a], bounds[pi].min[a]);
          cell.max[a] = std::max(cell.max[a], bounds[pi].max[a]);
        }
      float diag[3];
      for (int a = 0; a < 3; ++a) {
        cell.centre[a] = (cell.min[a] + cell.max[a]) * 0.5f;
        cell.half[a] = (cell.max[a] - cell.min[a]) * 0.5f;
        diag[a] = cell.max[a] - cell.min[a];
      }
      // The sphere around the box, used for the quick test against the planes at the two ends of a
      // shadow segment.
      cell.radius = 0.5f * std::sqrt(Dot(diag, diag));
    }
  }

  // -- layout ---------------------------------------------------------------

  uint32_t LayoutPolygon(MergedPolygon& p, LightmapBlock& block) {
    // Prepares one polygon for sampling: its plane, projection axis, rectangle in the projection
    // and block size. Returns the number of lumels, which Run adds up for its progress estimate.
    auto& verts = out.vertices;
    // Chosen so that normal . x + d = 0 holds for the first corner. The ray test and PlanePoint
    // both use this form.
    p.d = -Dot(p.normal, verts[p.firstVertex].pos);
    p.axis = ProjectionAxisOf(p.normal);
    std::memset(p.layerPlaced, 0, sizeof p.layerPlaced);
    float mn[2] = {1e30f, 1e30f}, mx[2] = {-1e30f, -1e30f};
    for (uint32_t c = 0; c < p.Corners(); ++c) {
      MergedVertex& v = verts[p.firstVertex + c];
      float u, w;
      Project(p.axis, v.pos, u, w);
      // Holds the projected world position for now; the second loop below scales it to 0..1 once
      // the extent is known.
      v.tex[2] = u;
      v.tex[3] = w;
      mn[0] = std::min(mn[0], u);
      mn[1] = std::min(mn[1], w);
      mx[0] = std::max(mx[0], u);
      mx[1] = std::max(mx[1], w);
    }
    // PlanePoint goes back from light-map coordinates to world space with this rectangle, so it
    // must come from the same projection.
    p.rect[0] = mn[0];
    p.rect[1] = mn[1];
    p.rect[2] = mx[0];
    p.rect[3] = mx[1];
    float eu = mx[0] - mn[0], ev = mx[1] - mn[1];
    // A polygon seen edge-on has no extent in one direction. The small value avoids dividing by
    // zero, while the rectangle keeps its true size.
    if (eu == 0) eu = 0.0001f;
    if (ev == 0) ev = 0.0001f;
    LightmapBlockSize(eu, ev, settings.quality, p.flags, block.width, block.height);
    for (uint32_t c = 0; c < p.Corners(); ++c) {
      MergedVertex& v = verts[p.firstVertex + c];
      // With u running from 200 to 1200, a corner at 700 gets 0.5.
      v.tex[2] = (v.tex[2] - mn[0]) / eu;
      v.tex[3] = (v.tex[3] - mn[1]) / ev;
      for (int k = 0; k < 8; ++k) {
        // All eight dynamic layers start with the static coordinates. Pack later moves each layer
        // separately, since every block may land on a different page.
        v.layers[2 * k] = v.tex[2];
        v.layers[2 * k + 1] = v.tex[3];
      }
    }
    return uint32_t(block.width) * block.height;
  }

  // PlanePoint reverses this mapping, so the two must assign the same coordinates to u and v for
  // each axis.
  static void Project(int axis, const float p[3], float& u, float& v) {
    if (axis == 1) {
      u = p[0];
      v = p[1];
    } else if (axis == 2) {
      u = p[0];
      v = p[2];
    } else {
      u = p[2];
      v = p[1];
    }
  }

  // The point of the polygon's plane at light-map coordinates (s, t).
  void PlanePoint(const MergedPolygon& p, float s, float t, float out3[3]) const {
    // s and t may lie slightly outside 0..1; the border lumels are sampled that way, on the plane
    // just beyond the polygon's rectangle.
    const float u = p.rect[0] + s * (p.rect[2] - p.rect[0]);
    const float v = p.rect[1] + t * (p.rect[3] - p.rect[1]);
    const float* n = p.normal;
    if (p.axis == 1) {
      out3[0] = u;
      out3[1] = v;
      out3[2] = n[2] != 0 ? -(n[0] * u + n[1] * v + p.d) / n[2] : 0;
    } else if (p.axis == 2) {
      out3[0] = u;
      out3[2] = v;
      // Solves the plane equation for the coordinate that the projection dropped. For a floor with
      // normal (0,1,0) and d = -10 this gives 10 at every point.
      out3[1] = n[1] != 0 ? -(n[0] * u + n[2] * v + p.d) / n[1] : 0;
    } else {
      out3[2] = u;
      out3[1] = v;
      out3[0] = n[0] != 0 ? -(n[2] * u + n[1] * v + p.d) / n[0] : 0;
    }
  }

  void SampleNormal(const MergedPolygon& p, const float point[3], bool dynamicOrder, float n[3]) const {
    // Interpolation is needed only when the corner normals really differ and the polygon carries
    // the smooth flag.
    if (!(p.normalsDiffer && (p.flags & 0x8000u))) {
      std::memcpy(n, p.normal, 12);
      return;
    }
    const auto& v = out.vertices;
    const uint32_t f0 = p.firstVertex;
    int ia = 0, ib = 1, ic = 2;
    float beta = 0, gamma = 0;
    if (p.Corners() == 4) {
      if (!dynamicOrder) {
        // The static pass tries the half (1,2,3) first and the dynamic pass the half (0,1,2). Near
        // the diagonal both can accept the point, so the order decides which corner normals are
        // used there.
        if (PolygonPointBarycentric(point, v[f0 + 1].pos, v[f0 + 2].pos, v[f0 + 3].pos, p.axis, beta, gamma)) {
          ia = 1; ib = 2; ic = 3;
        } else {
          // The result is ignored: a point outside both halves, such as a border lumel, still gets
          // weights that extend this triangle's normals outwards.
          PolygonPointBarycentric(point, v[f0].pos, v[f0 + 1].pos, v[f0 + 2].pos, p.axis, beta, gamma);
        }
      } else {
        if (!PolygonPointBarycentric(point, v[f0].pos, v[f0 + 1].pos, v[f0 + 2].pos, p.axis, beta, gamma)) {
          PolygonPointBarycentric(point, v[f0 + 3].pos, v[f0 + 2].pos, v[f0 + 1].pos, p.axis, beta, gamma);
          ia = 3; ib = 2; ic = 1;
        }
      }
    } else {
      PolygonPointBarycentric(point, v[f0].pos, v[f0 + 1].pos, v[f0 + 2].pos, p.axis, beta, gamma);
    }
    // ia, ib and ic name the corners that the weights refer to; the three weights are 1 - beta -
    // gamma, beta and gamma.
    for (int i = 0; i < 3; ++i)
      n[i] = p.vertexNormals[ia][i] + beta * (p.vertexNormals[ib][i] - p.vertexNormals[ia][i]) +
             gamma * (p.vertexNormals[ic][i] - p.vertexNormals[ia][i]);
  }

  // -- shadows --------------------------------------------------------------

  static bool SeparatedBox(const float sc[3], const float h[3], const float ah[3], const float c[3],
                           const float half[3]) {
    // Separating-axis test between a segment, given by its centre sc and half vector h, and a box.
    // ah is the absolute value of h, passed in so that it is computed once per segment. True means
    // that they cannot touch.
    float d[3];
    for (int a = 0; a < 3; ++a) {
      d[a] = sc[a] - c[a];
      if (std::fabs(d[a]) > ah[a] + half[a]) return true;
    }
    // The three box axes did not separate them, so the cross products of the segment with each
    // axis are tried. A diagonal segment that passes a box corner is rejected only here.
    if (std::fabs(h[1] * d[2] - h[2] * d[1]) > ah[2] * half[1] + ah[1] * half[2]) return true;
    if (std::fabs(h[2] * d[0] - h[0] * d[2]) > ah[2] * half[0] + ah[0] * half[2]) return true;
    if (std::fabs(h[0] * d[1] - h[1] * d[0]) > ah[1] * half[0] + ah[0] * half[1]) return true;
    return false;
  }

  // Whether the segment crosses a triangle of a static mesh (triangles that
  // have the start as a corner are passed over: a mesh vertex's own faces).
  bool SegmentHitsMeshes(const float P[3], const float dn[3], float len) const {
    for (const MeshBake& m : out.meshes) {
      if (m.model < 0) continue;
      float toCentre[3], fromEnd[3];
      Sub(m.centre, P, toCentre);
      for (int a = 0; a < 3; ++a) fromEnd[a] = P[a] + dn[a] * len - m.centre[a];
      // Skips a mesh whose sphere lies wholly behind the start or wholly beyond the end of the
      // segment.
      if (Dot(dn, toCentre) < -m.radius || Dot(dn, fromEnd) < -m.radius) continue;
      float h[3], ah[3], c[3];
      for (int a = 0; a < 3; ++a) {
        h[a] = dn[a] * len * 0.5f;
        ah[a] = std::fabs(h[a]);
        c[a] = P[a] + h[a];
      }
      if (SeparatedBox(c, h, ah, m.centre, m.half)) continue;
      const float* v = m.positions.data();
      // Three vertices in a row form one triangle, nine floats at a time; a shorter rest is
      // ignored.
      for (size_t t = 0; t + 9 <= m.positions.size(); t += 9) {
        const float *a = v + t, *b = v + t + 3, *cc = v + t + 6;
        if (std::memcmp(a, P, 12) == 0 || std::memcmp(b, P, 12) == 0 || std::memcmp(cc, P, 12) == 0) continue;
        float e1[3], e2[3], pv[3], sv[3], qv[3];
        Sub(b, a, e1);
        Sub(cc, a, e2);
        Cross3(dn, e2, pv);
        const float det = Dot(e1, pv);
        if (std::fabs(det) < 1e-8f) continue;
        Sub(P, a, sv);
        const float u = Dot(sv, pv) / det;
        if (u < 0 || u > 1) continue;
        Cross3(sv, e1, qv);
        const float w = Dot(dn, qv) / det;
        if (w < 0 || u + w > 1) continue;
        const float along = Dot(e2, qv) / det;
        // dn has unit length, so this is a real distance. Touching the segment exactly at its
        // start or its end does not count as a hit.
        if (along > 0 && along < len) return true;
      }
    }
    return false;
  }

  // Follows the segment from the surface point P to the light end E. True means that the light is
  // blocked completely. Otherwise tint has gathered the opacity in entry 0 and red, green and blue
  // in 1 to 3 from the partly transparent surfaces on the way. The caller must clear tint first.
  bool TraceShadowSegment(const float P[3], const float E[3], int source, float tint[4]) {
    float seg[3], dn[3];
    Sub(E, P, seg);
    const float len = std::sqrt(Dot(seg, seg));
    if (!(len > 0)) return false;
    for (int a = 0; a < 3; ++a) dn[a] = seg[a] / len;
    // Any static mesh in the way blocks the light completely, whatever its material, so this test
    // can end the work early.
    if (SegmentHitsMeshes(P, dn, len)) return true;
    float centre[3], h[3], ah[3];
    for (int a = 0; a < 3; ++a) {
      h[a] = seg[a] * 0.5f;
      centre[a] = P[a] + h[a];
      ah[a] = std::fabs(h[a]);
    }
    const float dP = -Dot(dn, P);
    const float dE = Dot(dn, E);  // plane at E with normal -dn: -dn.x + dE
    const auto& polys = out.polygons;
    const auto& verts = out.vertices;
    const MergedPolygon* src = source >= 0 ? &polys[size_t(source)] : nullptr;
    for (uint32_t ci : filledCells) {
      const Cell& cell = cells[ci];
      // The tests go from cheap to costly: the planes at both ends against the cell's sphere, then
      // the box, then each polygon's own box.
      if (Dot(dn, cell.centre) + dP < -cell.radius) continue;
      if (-Dot(dn, cell.centre) + dE < -cell.radius) continue;
      if (SeparatedBox(centre, h, ah, cell.centre, cell.half)) continue;
      for (uint32_t qi : cell.polygons) {
        if (int(qi) == source) continue;
        const MergedPolygon& q = polys[qi];
        // Polygons with flag 0x80 cast no shadow.
        if (q.flags & 0x80) continue;
        if (SeparatedBox(centre, h, ah, bounds[qi].centre, bounds[qi].half)) continue;
        const float s = Dot(q.normal, dn);
        if (s > -0.001f && s < 0.001f) continue;
        const float t = (-q.d - Dot(q.normal, P)) / s;
        // Restricts the hit to the segment. The triangle tests below do not check the distance
        // themselves.
        if (!(t >= 0 && t < len)) continue;
        if (src) {
          const float c = std::fabs(Dot(q.normal, src->normal));
          // Keeps a surface from being shadowed by its own neighbours close to their common edge.
          // Within a distance of 100, a polygon is passed over when it shares two corners and
          // |cos| is at least 0.6 (about 53 degrees), or one corner and |cos| is above 0.85 (about
          // 32 degrees). At 0.7 with a single shared corner it still casts its shadow.
          if (c >= 0.6f && t <= 100) {
            int count = 0;
            for (uint32_t a = 0; a < src->Corners(); ++a)
              for (uint32_t b = 0; b < q.Corners(); ++b)
                if (std::memcmp(verts[src->firstVertex + a].pos, verts[q.firstVertex + b].pos, 12) == 0) {
                  count++;
                  break;
                }
            if ((count >= 1 && c > 0.85f) || count >= 2) continue;
          }
        }
        const float* v0 = verts[q.firstVertex].pos;
        const float* v1 = verts[q.firstVertex + 1].pos;
        const float* v2 = verts[q.firstVertex + 2].pos;
        const float* v3 = q.Corners() == 4 ? verts[q.firstVertex + 3].pos : nullptr;
        // A material number outside the table is treated as opaque.
        const uint8_t blend = q.material < scene.slots.size() ? scene.slots[q.material].blend : 0;
        float u, v;
        if (blend == 0) {
          if (RayHitsTriangle(P, dn, v0, v1, v2, u, v)) return true;
          // The second half of a quad, in the order (3,2,1) that FindNGons prepared.
          if (v3 && RayHitsTriangle(P, dn, v3, v2, v1, u, v)) return true;
          continue;
        }
        bool second = false;
        bool hit = RayHitsPolygon(P, dn, v0, v1, v2, q.normal, q.d, q.axis, u, v);
        // second remembers which half was hit, because u and v refer to that half's corners when
        // the texture is looked up.
        if (!hit && v3) hit = second = RayHitsPolygon(P, dn, v3, v2, v1, q.normal, q.d, q.axis, u, v);
        if (!hit) continue;
        // Apart from opaque surfaces, only blend kinds 4 and 255 let light through; all the others
        // block it like solid ones.
        if (blend != 4 && blend != 255) return true;
        const MaterialAlphaImage* image = scene.slots[q.material].alphaImage.get();
        // Each such surface adds a quarter to the opacity and to every colour channel, so the
        // fourth one brings the opacity to 1 and LightWithShadow drops the light.
        if (!image) {
          // Alpha-tested or blended without a texture loaded by the compiler.
          for (int c = 0; c < 4; ++c) tint[c] += 0.25f;
          continue;
        }
        // The texel under the hit: its alpha (halved below 0.75) adds to the
        // opacity, its colour to the tint.
        const uint32_t corner[3] = {second ? 3u : 0u, second ? 2u : 1u, second ? 1u : 2u};
        if (u < 0 || v < 0 || 1 - u - v < 0) continue;
        float uv[2];
        for (int k = 0; k < 2; ++k) {
          const float a = verts[q.firstVertex + corner[0]].tex[k];
          const float b = verts[q.firstVertex + corner[1]].tex[k];
          const float c = verts[q.firstVertex + corner[2]].tex[k];
          uv[k] = WrapTextureCoordinate(a + u * (b - a) + v * (c - a));
        }
        // Takes the nearest lower texel without filtering. Scaling by width - 1 and height - 1
        // keeps a coordinate of exactly 1 on the last texel: with a width of 256, 0.5 gives column
        // 127.
        const uint32_t texel = image->texels[size_t(uint32_t(uv[1] * float(image->height - 1))) * image->width +
                                             uint32_t(uv[0] * float(image->width - 1))];
        float alpha = float(texel >> 24) / 255.0f;
        // An alpha of 0.5 counts as 0.25, while 0.8 counts in full.
        if (alpha < 0.75f) alpha *= 0.5f;
        tint[0] += alpha;
        tint[1] += float((texel >> 16) & 255) / 255.0f;
        tint[2] += float((texel >> 8) & 255) / 255.0f;
        tint[3] += float(texel & 255) / 255.0f;
        // Opacity adds up along the segment, and from 0.9 on the light counts as blocked, which
        // also saves testing the rest.
        if (tint[0] >= 0.9f) return true;
      }
    }
    return false;
  }

  // -- lighting -------------------------------------------------------------

  bool LightTerm(const SceneLight& l, const float P[3], const float Nn[3], bool twoSided, float L[3]) const {
    return LightTermAt(l, P, Nn, twoSided, settings.toonShading, L);
  }

  // Term and shadow of one light: false when nothing reaches P.
  bool LightWithShadow(int li, const float P[3], const float Nn[3], int source, float out3[3],
                       BakeContext& ctx) {
    // Does the cheap lighting formula first and traces the shadow only if some light would arrive.
    // Like LightTermAt, it leaves out3 unwritten when it returns false.
    float* tint = ctx.tint;
    const SceneLight& l = scene.lights[size_t(li)];
    if (!l.used) return false;
    // Static mesh vertices pass -1 as source: they have no polygon, count as one-sided and ignore
    // the polygon flags.
    const MergedPolygon* p = source >= 0 ? &out.polygons[size_t(source)] : nullptr;
    const bool twoSided = p && p->material < scene.slots.size() && scene.slots[p->material].cull == 0;
    float L[3];
    if (!LightTerm(l, P, Nn, twoSided, L)) return false;
    // Polygons with flag 0x10 receive light without any shadow test, as they do from lights that
    // cast no shadows.
    if (!l.shadows || (p && (p->flags & 0x10))) {
      std::memcpy(out3, L, 12);
      return true;
    }
    float E[3];
    if (l.type == 1) {
      const float side = Dot(l.plane, P) + l.plane[3];
      // A parallel light has no position, so the segment ends where it meets the light's plane.
      // With direction (0,1,0) and the plane y = 100, a point at height 20 has side = -80 and the
      // end lies at height 100.
      for (int i = 0; i < 3; ++i) E[i] = P[i] - l.direction[i] * side;
    } else {
      std::memcpy(E, l.position, 12);
    }
    std::memset(tint, 0, sizeof ctx.tint);
    if (TraceShadowSegment(P, E, source, tint)) return false;
    // Nothing transparent was crossed, so the term passes unchanged.
    if (tint[0] == 0) {
      std::memcpy(out3, L, 12);
      return true;
    }
    for (int c = 0; c < 4; ++c) tint[c] = std::min(tint[c], 1.0f);
    if (tint[0] >= 1) return false;
    const float T = 1 - tint[0];
    // Each channel keeps its own term, dimmed by the opacity and tinted.
    out3[2] = (T + tint[1]) * L[2] * T;
    out3[1] = (T + tint[2]) * L[1] * T;
    out3[0] = (T + tint[3]) * L[0] * T;
    return true;
  }

  void LightAtPoint(const float P[3], const float Nn[3], int polygon, float sum[3], BakeContext& ctx) {
    // Adds up the static light at one sample point. Dynamic lights that reach it are moved to one
    // of the polygon's eight slots, so that each gets a light map of its own.
    sum[0] = sum[1] = sum[2] = 0;
    // This mode needs no light here: a constant 1 is returned without tracing a ray.
    if (settings.ambientOcclusion) {
      sum[0] = sum[1] = sum[2] = 1;
      return;
    }
    MergedPolygon& p = out.polygons[size_t(polygon)];
    for (size_t li = 0; li < scene.lights.size(); ++li) {
      const SceneLight& l = scene.lights[li];
      const bool dynamic = l.dynamicNumber != 0xFF;
      if (dynamic) {
        bool held = false;
        for (int k = 0; k < 8; ++k) held = held || p.slotLight[k] == li;
        // An earlier sample already gave this light a slot. It will get its own block, so adding
        // it here would count it twice.
        if (held) continue;
      }
      float c[3];
      if (!LightWithShadow(int(li), P, Nn, polygon, c, ctx)) continue;
      if (dynamic) {
        // When all eight slots are taken, the light falls through and is baked into the static
        // sum.
        int free = -1;
        for (int k = 0; k < 8 && free < 0; ++k)
          if (p.slotBlock[k] == kNoBlock) free = k;
        if (free >= 0) {
          // The slot's block is made once the phase is over, in polygon order.
          p.slotLight[free] = uint16_t(li);
          // Differs from kNoBlock, so the next search sees the slot as taken although its block
          // does not exist yet. Adding blocks here would change the shared block table under the
          // other threads.
          p.slotBlock[free] = kPendingBlock;
          ctx.newSlots.push_back(free);
          continue;
        }
      }
      for (int i = 0; i < 3; ++i) sum[i] += c[i];
    }
  }

  // -- sampling -------------------------------------------------------------

  void SampleBlock(uint32_t pi, int slot, BakeContext& ctx) {
    // Fills one block: the static one of polygon pi when slot is negative, otherwise the block of
    // that dynamic slot with its single light.
    MergedPolygon& p = out.polygons[pi];
    const uint32_t bi = slot < 0 ? pi : p.slotBlock[slot];
    const int w = out.blocks[bi].width, h = out.blocks[bi].height;
    const MapSlotView m = Material(p.material);
    // Reversed to the blue, green, red order in which the light terms arrive.
    const float A[3] = {scene.ambientRgb[2], scene.ambientRgb[1], scene.ambientRgb[0]};
    // The 0..1 range covers only the interior, without the two border lumels.
    const float du = 1.0f / float(w - 2), dv = 1.0f / float(h - 2);
    for (int i = 0; i < w; ++i)
      for (int j = 0; j < h; ++j) {
        float colour[3] = {0, 0, 0};
        // These polygons get self-illumination plus ambient light, and those in the next branch
        // self-illumination alone; neither traces any rays.
        if (slot < 0 && (p.flags & (0x200 | 0x2000))) {
          for (int c = 0; c < 3; ++c) colour[c] = m.selfIllum + A[c];
        } else if (slot < 0 && (p.flags & 0x400000)) {
          for (float& c : colour) c = m.selfIllum;
        } else {
          float L[3] = {0, 0, 0};
          for (int k = 0; k < N; ++k)
            for (int l = 0; l < N; ++l) {
              // Lumel 1 starts at s = 0, so lumel 0 is the border. For a width of 52 and N = 2,
              // lumel 1 is sampled at 0.005 and 0.015, lumel 0 at -0.015 and -0.005.
              const float s = float(i - 1) * du + (float(k) + 0.5f) * du / float(N);
              const float t = float(j - 1) * dv + (float(l) + 0.5f) * dv / float(N);
              float P[3], Nn[3], c[3];
              PlanePoint(p, s, t, P);
              SampleNormal(p, P, slot >= 0, Nn);
              if (slot < 0) {
                LightAtPoint(P, Nn, int(pi), c, ctx);
              } else if (!LightWithShadow(p.slotLight[slot], P, Nn, int(pi), c, ctx)) {
                // LightWithShadow leaves c unset when no light arrives, so it has to be cleared
                // here.
                c[0] = c[1] = c[2] = 0;
              }
              ctx.samples++;
              for (int q = 0; q < 3; ++q) L[q] += c[q];
            }
          const float nn = float(N * N);
          if (slot < 0) {
            // Self-illumination takes the place of part of the light: with 0.25, an average light
            // of 0.8 and ambient 0.1 the result is 0.25 + 0.75 x 0.8 + 0.1 = 0.95.
            for (int c = 0; c < 3; ++c) colour[c] = m.selfIllum + (1 - m.selfIllum) * L[c] / nn + A[c];
            if (p.flags & 0x800) {
              // About a quarter of the lumels are darkened, each by a random factor between 0.7
              // and 1. The generator belongs to the thread but is seeded per polygon in Run, so
              // the pattern does not depend on the number of threads.
              if (float(ctx.random() % 32768) / 32767.0f < 0.25f) {
                const float f = float(ctx.random() % 32768) / 32767.0f * 0.3f + 0.7f;
                for (float& c : colour) c *= f;
              }
            }
          } else {
            // Only the light itself: ambient and self-illumination are already in the static
            // block.
            for (int c = 0; c < 3; ++c) colour[c] = L[c] / nn;
          }
        }
        // Turns negative values into 0, and NaN as well, because a comparison with NaN is false.
        for (float& c : colour)
          if (!(c >= 0)) c = 0;
        if (slot < 0 && settings.ambientOcclusion) colour[0] = colour[1] = colour[2] = 1;
        std::memcpy(&out.blocks[bi].lumels[(size_t(j) * w + size_t(i)) * 3], colour, 12);
      }
    if (settings.softShadows) Soften(out.blocks[bi]);
  }

  static void Soften(LightmapBlock& b) {
    // A 3 x 3 average. It writes to a scratch buffer because lumels already averaged would
    // otherwise flow into their neighbours. Positions outside the block are clamped to its edge,
    // so there are nine values everywhere and dividing by 9 is right at the borders too.
    const int w = b.width, h = b.height;
    std::vector<float> scratch(b.lumels.size());
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        for (int c = 0; c < 3; ++c) {
          float s = 0;
          for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di) {
              const int x = std::max(0, std::min(w - 1, i + di)), y = std::max(0, std::min(h - 1, j + dj));
              s += b.lumels[(size_t(y) * w + x) * 3 + c];
            }
          scratch[(size_t(j) * w + i) * 3 + c] = s / 9.0f;
        }
    b.lumels.swap(scratch);
  }

  struct MapSlotView {
    float selfIllum = 0;
  };
  MapSlotView Material(uint16_t m) const {
    // A material number outside the table gives no self-illumination.
    MapSlotView v;
    if (m < scene.slots.size()) v.selfIllum = scene.slots[m].selfIllum;
    return v;
  }

  // -- time texts -----------------------------------------------------------

  static void HMS(double t, int& h, int& m, float& s) {
    // Negative and NaN times count as 0. 3725.5 seconds give 62 whole minutes, so 1 hour, 2
    // minutes and 5.5 seconds.
    if (!(t >= 0)) t = 0;
    const int total = int(std::floor(t / 60));
    h = total / 60;
    m = total - 60 * h;
    s = float(t - 60.0 * total);
  }
  double Since(std::chrono::steady_clock::time_point t) const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  }

  // -- driver ---------------------------------------------------------------

  bool Run() {
    // The order below is fixed: occluder cells and layout first, then the static pass, which finds
    // out which dynamic lights reach each polygon, then the blocks of those lights, the meshes and
    // the packing. False is returned only when packing fails.
    N = settings.SamplesPerAxis();
    auto& polys = out.polygons;
    const uint32_t P = uint32_t(polys.size());
    BuildOccluderGrid();
    Say("Init Light Maps\n");
    out.blocks.assign(P, LightmapBlock());
    uint64_t total = 0;
    // All polygons must be laid out before the first ray, since rays test every other polygon with
    // its plane and axis.
    for (uint32_t pi = 0; pi < P; ++pi) total += LayoutPolygon(polys[pi], out.blocks[pi]);
    // The lumels are allocated before the threads start, so each thread writes only into memory
    // that already exists.
    for (LightmapBlock& b : out.blocks) b.lumels.assign(size_t(b.width) * b.height * 3, 0.0f);
    start = std::chrono::steady_clock::now();
    phaseStart = start;
    // Static light maps: polygons bake on all threads; each polygon only
    // writes its own block and slots, and the dynamic slots it took get
    // their blocks afterwards in polygon order, as one thread would make them.
    std::atomic<uint64_t> done{0};
    std::vector<std::vector<int>> newSlots(P);
    out.samplesTaken += ParallelFor(P, settings.threads, [&](uint32_t pi, BakeContext& ctx) {
      MergedPolygon& p = polys[pi];
      const LightmapBlock& b = out.blocks[pi];
      // The atomic addition returns the new total including this block, so d is at least 16 and
      // the estimate below cannot divide by zero. With 250 of 1000 lumels in 10 seconds, it
      // predicts another 30.
      const uint64_t d = done += uint64_t(b.width) * b.height;
      int eh, em, rh, rm;
      float es, rs;
      HMS(Since(start), eh, em, es);
      HMS(double(total - d) * Since(phaseStart) / double(d), rh, rm, rs);
      char text[512];
      std::snprintf(text, sizeof text,
                    "Calculate Light maps %d лучей на точку\nРазмер:%d (в видеопамяти:%d)\nПрошло времени "
                    "%d:%d:%2.0f\nОсталось времени %d:%d:%2.0f\n Objects:%d\nTotal Polys:%d Static Meshes:%d\n "
                    "Poly:%d Sx*Sy:%dx%d",
                    N * N, int(3 * total), int(4 * total), eh, em, es, rh, rm, rs, int(filledCells.size()), int(P),
                    int(scene.staticMeshes.size()), int(pi), b.width, b.height);
      Say(text);
      // Until Pack runs, staticBlock and slotBlock are indices into out.blocks. The slots must be
      // cleared before sampling, because LightAtPoint reads them.
      p.staticBlock = pi;
      for (int k = 0; k < 8; ++k) {
        p.slotBlock[k] = kNoBlock;
        p.slotLight[k] = kFree;
      }
      ctx.newSlots.clear();
      ctx.random.seed(pi + 1);
      SampleBlock(pi, -1, ctx);
      // The context is reused for the thread's next polygon, so the list is copied out.
      newSlots[pi] = ctx.newSlots;
    });
    for (uint32_t pi = 0; pi < P; ++pi)
      for (int k : newSlots[pi]) {
        MergedPolygon& p = polys[pi];
        // The new block's index is the current size: with 100 polygons the first dynamic block
        // becomes 100. One thread appends them all here, because growing the table may move the
        // blocks while other threads use them.
        p.slotBlock[k] = uint32_t(out.blocks.size());
        LightmapBlock b;
        b.width = out.blocks[pi].width;
        b.height = out.blocks[pi].height;
        b.lumels.assign(size_t(b.width) * b.height * 3, 0.0f);
        out.blocks.push_back(std::move(b));
      }
    std::vector<std::vector<int>>().swap(newSlots);
    // Dynamic light maps: each slot's block with its light alone.
    phaseStart = std::chrono::steady_clock::now();
    // The progress counter starts again for this phase; total still counts each polygon once,
    // whatever its number of slots.
    done = 0;
    out.samplesTaken += ParallelFor(P, settings.threads, [&](uint32_t pi, BakeContext& ctx) {
      MergedPolygon& p = polys[pi];
      const uint64_t d = done += uint64_t(out.blocks[pi].width) * out.blocks[pi].height;
      for (int k = 0; k < 8; ++k) {
        if (p.slotLight[k] == kFree) continue;
        const LightmapBlock& b = out.blocks[p.slotBlock[k]];
        int eh, em, rh, rm;
        float es, rs;
        HMS(Since(start), eh, em, es);
        HMS(double(total - d) * Since(phaseStart) / double(d), rh, rm, rs);
        char text[512];
        std::snprintf(text, sizeof text,
                      "Calculate Dynamic Light maps %d лучей на точку\nПрошло времени\n%d:%d:%2.0f\nОсталось "
                      "времени\n%d:%d:%2.0f\n Objects:%d\nTotal Polys:%d\n Poly:%d Sx*Sy:%dx%d",
                      N * N, eh, em, es, rh, rm, rs, int(filledCells.size()), int(P), int(pi), b.width, b.height);
        Say(text);
        SampleBlock(pi, k, ctx);
      }
    });
    // Runs on this thread alone, after both polygon phases.
    BakeMeshes();
    out.bakeSeconds = Since(start);
    cells.clear();
    uint64_t S = 0;
    for (const LightmapBlock& b : out.blocks) S += uint64_t(b.width) * b.height;
    out.lumels = S;
    log.Printf("*************************************\n");
    log.Printf("Summary Lightmap size:%d 32bpp:%d 24 bpp:%d 16bpp:%d\n", int(S), int(4 * S), int(3 * S), int(2 * S));
    log.Printf("All Lmaps:%d After compress:%d\n", int(P), int(out.blocks.size()));
    // Comes last, because it replaces the block indices by page indices and frees the lumels.
    if (!Pack()) return false;
    auto& pages = out.pages.Pages();
    log.Printf("Слитых карт:%d\n", int(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i)
      log.Printf("карта:%d размер:%d  количество mip-карт:%d занято:%d свободно:%d\n", int(i), int(pages[i].size),
                 pages[i].blocks, int(pages[i].used), int(262144 - pages[i].used));
    int th, tm;
    float ts;
    HMS(out.bakeSeconds, th, tm, ts);
    log.Printf("Время расчета света:%d часов %d минут %f секунд\n", th, tm, ts);
    return true;
  }

  // The light of all lights at a static mesh vertex: dynamic lights that
  // reach it take one of the mesh's eight light slots instead.
  void LightAtMeshVertex(MeshBake& m, const float P[3], const float Nn[3], float sum[3], BakeContext& ctx) {
    sum[0] = sum[1] = sum[2] = 0;
    if (settings.ambientOcclusion) {
      sum[0] = sum[1] = sum[2] = 1;
      return;
    }
    // Works like LightAtPoint: a dynamic light already held is skipped, and when all eight slots
    // are full the light goes into the vertex's static colour.
    for (size_t li = 0; li < scene.lights.size(); ++li) {
      const bool dynamic = scene.lights[li].dynamicNumber != 0xFF;
      if (dynamic) {
        bool held = false;
        for (int k = 0; k < 8; ++k) held = held || m.lights[k] == int32_t(li);
        if (held) continue;
      }
      float c[3];
      if (!LightWithShadow(int(li), P, Nn, -1, c, ctx)) continue;
      if (dynamic) {
        int free = -1;
        for (int k = 0; k < 8 && free < 0; ++k)
          if (m.lights[k] == -1) free = k;
        if (free >= 0) {
          m.lights[free] = int32_t(li);
          continue;
        }
      }
      for (int i = 0; i < 3; ++i) sum[i] += c[i];
    }
  }

  // Limits each channel to 0..1 and cuts off the fraction, so 0.5 becomes 127. The input is blue
  // first, the result 0x00RRGGBB.
  static uint32_t PackColour(const float bgr[3]) {
    auto channel = [](float f) {
      f = std::min(std::max(f, 0.0f), 1.0f);
      return uint32_t(f * 255.0f);
    };
    return (channel(bgr[2]) << 16) | (channel(bgr[1]) << 8) | channel(bgr[0]);
  }

  // Needs two passes over the meshes: the first computes the static colours and collects the
  // dynamic lights from all vertices of a mesh, and the second computes the colours of each
  // collected light for the complete mesh.
  void BakeMeshes() {
    BakeContext ctx;
    const float A[3] = {scene.ambientRgb[2], scene.ambientRgb[1], scene.ambientRgb[0]};
    char text[512];
    for (size_t mi = 0; mi < out.meshes.size(); ++mi) {
      MeshBake& m = out.meshes[mi];
      if (m.model < 0) continue;
      const size_t n = m.VertexCount();
      m.colours.assign(n, 0);
      for (size_t v = 0; v < n; ++v) {
        if ((v % 256) == 0) {
          std::snprintf(text, sizeof text, "Calculate Static Meshes \n Objects:%d\nTotal Verts:%d\n Vert:%d", int(mi),
                        int(n), int(v));
          Say(text);
        }
        float c[3];
        LightAtMeshVertex(m, &m.positions[v * 3], &m.normals[v * 3], c, ctx);
        for (int i = 0; i < 3; ++i) c[i] += A[i];
        m.colours[v] = settings.ambientOcclusion ? 0xFFFFFFFFu : PackColour(c);
      }
    }
    for (size_t mi = 0; mi < out.meshes.size(); ++mi) {
      MeshBake& m = out.meshes[mi];
      if (m.model < 0) continue;
      // Slots are filled from the front, so the first -1 ends the list.
      for (int k = 0; k < 8 && m.lights[k] != -1; ++k) {
        std::snprintf(text, sizeof text, "Calculate Dynamic Static Meshes \n Objects:%d\nTotal Verts:%d", int(mi),
                      int(m.VertexCount()));
        Say(text);
        m.lightColours[k].assign(m.VertexCount(), 0);
        for (size_t v = 0; v < m.VertexCount(); ++v) {
          float c[3];
          // The light's own colour without ambient, which the static colours already contain.
          if (!LightWithShadow(m.lights[k], &m.positions[v * 3], &m.normals[v * 3], -1, c, ctx))
            c[0] = c[1] = c[2] = 0;
          m.lightColours[k][v] = PackColour(c);
        }
      }
    }
    out.samplesTaken += ctx.samples;
  }

  // Places each used block on a page, moves the texture coordinates of its polygons there and
  // replaces their block indices by page numbers. After this, staticBlock and slotBlock no longer
  // refer to out.blocks.
  bool Pack() {
    auto& polys = out.polygons;
    auto& verts = out.vertices;
    out.pages = LightmapPages(settings.ambientOcclusion && settings.quickCalc);
    // Which polygon layers use each block (static layer -1, slot k).
    std::vector<std::vector<std::pair<uint32_t, int>>> users(out.blocks.size());
    for (uint32_t pi = 0; pi < polys.size(); ++pi) {
      polys[pi].placed = 0;
      users[polys[pi].staticBlock].push_back({pi, -1});
      for (int k = 0; k < 8; ++k)
        if (polys[pi].slotBlock[k] != kNoBlock) users[polys[pi].slotBlock[k]].push_back({pi, k});
    }
    for (LightmapBlock& b : out.blocks) b.placed = 0;
    out.placements.assign(out.blocks.size(), {-1, 0, 0});
    // In this mode blocks may overlap on the page, and the position of the first block placed
    // serves the static layer of every polygon.
    const bool quickAo = settings.ambientOcclusion && settings.quickCalc;
    bool allStaticMapped = false;
    int usedSlots = 0;
    for (const MaterialSlot& s : scene.slots) usedSlots += s.used ? 1 : 0;
    char text[256];
    auto remap = [&](MergedPolygon& p, int layer, int page, int x, int y, int w, int h) {
      // Marks the layer as done. Mapping the same coordinates a second time would move them again.
      p.layerPlaced[layer < 0 ? 0 : layer + 1] = 1;
      for (uint32_t c = 0; c < p.Corners(); ++c) {
        MergedVertex& v = verts[p.firstVertex + c];
        float* uv = layer < 0 ? &v.tex[2] : &v.layers[2 * layer];
        uv[0] = BlockToPage(uv[0], w, x);
        uv[1] = BlockToPage(uv[1], h, y);
      }
      if (layer < 0)
        p.staticBlock = uint32_t(page);
      else
        p.slotBlock[layer] = uint32_t(page);
    };
    auto place = [&](uint32_t bi) -> bool {
      LightmapBlock& b = out.blocks[bi];
      int page = 0, x = 0, y = 0;
      if (!out.pages.Allocate(b, page, x, y)) {
        error = "the light maps need more than 256 pages of 512 x 512 texels";
        return false;
      }
      if (quickAo) {
        if (!allStaticMapped)
          for (MergedPolygon& p : polys)
            if (!p.layerPlaced[0]) remap(p, -1, page, x, y, b.width, b.height);
        allStaticMapped = true;
      } else {
        for (const auto& u : users[bi]) {
          MergedPolygon& p = polys[u.first];
          if (!p.layerPlaced[u.second < 0 ? 0 : u.second + 1]) remap(p, u.second, page, x, y, b.width, b.height);
        }
      }
      // Allocate leaves this count to its caller. A page with blocks on it also stays when
      // Allocate drops the unused pages at the end.
      out.pages.Pages()[size_t(page)].blocks++;
      out.placements[bi] = {page, x, y};
      b.placed = 1;
      // Allocate has copied the lumels to the page, so the memory can be released at once.
      // Swapping with an empty vector frees it, which clear would not do.
      std::vector<float>().swap(b.lumels);
      return true;
    };
    // Polygons by material, in polygon order.
    std::vector<std::vector<uint32_t>> byMaterial(std::max<size_t>(scene.slots.size(), 1));
    for (uint32_t pi = 0; pi < polys.size(); ++pi)
      byMaterial[std::min<size_t>(polys[pi].material, byMaterial.size() - 1)].push_back(pi);
    for (size_t m = 0; m < byMaterial.size(); ++m) {
      std::snprintf(text, sizeof text, "Merge Light maps: Mallocs:%d\n Materials:%d Used:%d Work:%d", 0,
                    int(scene.slots.size()), usedSlots, int(m));
      Say(text);
      for (uint32_t pi : byMaterial[m]) {
        MergedPolygon& p = polys[pi];
        if (p.placed) continue;
        p.placed = 1;
        // The block indices change to page indices as blocks are placed:
        // take them first.
        uint32_t blocks[9];
        blocks[0] = p.staticBlock;
        for (int k = 0; k < 8; ++k) blocks[k + 1] = p.slotBlock[k];
        for (int k = 0; k < 9; ++k) {
          // An empty slot has no block, and a block that is already placed must not be placed
          // twice.
          if (blocks[k] == kNoBlock || out.blocks[blocks[k]].placed) continue;
          if (!place(blocks[k])) return false;
        }
      }
    }
    return true;
  }
};

// Little-endian output.
struct Out {
  std::vector<uint8_t>& b;
  // Appends the bytes as they lie in memory, so the result is little-endian on a little-endian
  // machine.
  void Raw(const void* p, size_t n) {
    const uint8_t* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
  }
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void F(float v) { Raw(&v, 4); }
  void Fs(const float* v, size_t n) { Raw(v, n * 4); }
};

// A fixed-size record with values at byte offsets.
struct Rec {
  std::vector<uint8_t> bytes;
  // Starts out as zeros, so every byte that is not set explicitly is written as 0.
  explicit Rec(size_t n) : bytes(n, 0) {}
  template <class T>
  void Put(size_t offset, T v) {
    // The type of v decides how many bytes are written, which is why callers name it explicitly.
    // Offset plus size must stay within the record.
    std::memcpy(&bytes[offset], &v, sizeof v);
  }
  void Floats(size_t offset, const float* v, size_t n) { std::memcpy(&bytes[offset], v, n * 4); }
  void Text(size_t offset, const char* s, size_t field) {
    const size_t n = strnlen(s, field);
    // Copies at most field - 1 characters, so a longer text is cut and still ends with a zero
    // byte: a 256-byte field holds up to 255.
    std::memcpy(&bytes[offset], s, std::min(n, field - 1));
  }
};

// Writes the polygons grouped by the cells of a flat grid, leaving out empty cells. Each node
// holds its counts and box, then the polygon headers, then all positions, then all texture
// coordinates. It must run after Pack, since the block fields are written as page numbers.
bool WriteOctree(const AseScene& scene, CompiledMap& map, Out& o, std::string& error,
                 const std::function<void(const char*)>& status) {
  if (status) status("Create Octree");
  const auto& polys = map.polygons;
  const auto& verts = map.vertices;
  Grid g;
  float e[3];
  for (int a = 0; a < 3; ++a) e[a] = scene.boxMax[a] - scene.boxMin[a];
  int n[3];
  OctreeGridSize(e, n);
  g.nx = n[0];
  g.ny = n[1];
  g.nz = n[2];
  for (int a = 0; a < 3; ++a) {
    g.min[a] = scene.boxMin[a];
    g.size[a] = e[a] / float(n[a]);
  }
  std::vector<int32_t> cell = AssignCells(g, polys, verts);
  std::vector<std::vector<uint32_t>> nodes(size_t(g.nx) * g.ny * g.nz);
  for (size_t pi = 0; pi < polys.size(); ++pi)
    if (cell[pi] >= 0) nodes[size_t(cell[pi])].push_back(uint32_t(pi));
  uint32_t nodeCount = 0;
  for (const auto& nd : nodes) nodeCount += nd.empty() ? 0 : 1;
  o.U32(nodeCount);
  o.Fs(scene.boxMin, 3);
  o.Fs(scene.boxMax, 3);
  for (const auto& nd : nodes) {
    if (nd.empty()) continue;
    uint32_t m = 0;
    float mn[3] = {1e7f, 1e7f, 1e7f}, mx[3] = {-1e7f, -1e7f, -1e7f};
    for (uint32_t pi : nd) {
      // Checked before the polygon's own corners are added, because it is the number of its first
      // vertex that has to fit into 16 bits below.
      if (m > 0xFFFF) {
        error = "an octree node holds more than 65536 vertices (the level is too dense)";
        return false;
      }
      for (uint32_t c = 0; c < polys[pi].Corners(); ++c)
        for (int a = 0; a < 3; ++a) {
          mn[a] = std::min(mn[a], verts[polys[pi].firstVertex + c].pos[a]);
          mx[a] = std::max(mx[a], verts[polys[pi].firstVertex + c].pos[a]);
        }
      m += polys[pi].Corners();
    }
    o.U32(uint32_t(nd.size()));
    o.U32(m);
    o.Fs(mn, 3);
    o.Fs(mx, 3);
    uint32_t local = 0;
    for (uint32_t pi : nd) {
      const MergedPolygon& p = polys[pi];
      // The number of the polygon's first vertex within this node. It matches the vertex lists
      // further down only because they go through the polygons in the same order.
      o.U16(uint16_t(local));
      o.U32(p.flags);
      o.U16(p.material);
      o.U16(uint16_t(p.staticBlock));
      uint8_t s = 0;
      for (int k = 0; k < 8; ++k) s += p.slotLight[k] != kFree ? 1 : 0;
      // The count comes first because the entries that follow exist only for used slots and their
      // size depends on the number of corners.
      o.U8(s);
      for (int k = 0; k < 8; ++k) {
        if (p.slotLight[k] == kFree) continue;
        o.U16(uint16_t(p.slotBlock[k]));
        o.U16(p.slotLight[k]);
        for (uint32_t c = 0; c < p.Corners(); ++c) o.Fs(&verts[p.firstVertex + c].layers[2 * k], 2);
      }
      o.Fs(p.normal, 3);
      // Four normals are written even for a triangle, so the size of this part depends on the flag
      // alone.
      if (p.flags & 0x8000u)
        for (int c = 0; c < 4; ++c) o.Fs(p.vertexNormals[c], 3);
      local += p.Corners();
    }
    for (uint32_t pi : nd)
      for (uint32_t c = 0; c < polys[pi].Corners(); ++c) o.Fs(verts[polys[pi].firstVertex + c].pos, 3);
    for (uint32_t pi : nd)
      for (uint32_t c = 0; c < polys[pi].Corners(); ++c) o.Fs(verts[polys[pi].firstVertex + c].tex, 4);
  }
  return true;
}

// Loads the model of every static mesh and places its vertices in the world.
void LoadStaticMeshes(const AseScene& scene, CompiledMap& out, SummaryLog& log) {
  // Entry i belongs to static mesh i of the scene. A model that cannot be loaded, or has less than
  // one triangle, keeps model -1, and the shadow, baking and writing code skips it.
  out.meshes.assign(scene.staticMeshes.size(), MeshBake());
  for (size_t i = 0; i < scene.staticMeshes.size(); ++i) {
    const PlacedModel& placed = scene.staticMeshes[i];
    MeshBake& m = out.meshes[i];
    const int32_t model = LoadModel(placed.path.c_str(), 0, 0, 0);
    const MapModelModelData* d = model >= 0 ? GetMapModelData(model) : nullptr;
    if (!d || d->vertexPositions.size() < 9) {
      log.Warning("No static mesh %s", placed.path.c_str());
      continue;
    }
    m.model = model;
    const D3DXMATRIX world(placed.world);
    D3DXMATRIX pose = world;
    // D3DX multiplies row vectors, so the bone's matrix is applied first and the placement in the
    // world second.
    if (d->boneCount == 1) D3DXMatrixMultiply(&pose, &d->singleBoneSkin, &world);
    const size_t count = d->vertexPositions.size() / 3;
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (size_t v = 0; v < count; ++v) {
      D3DXVECTOR3 p(d->vertexPositions[v * 3], d->vertexPositions[v * 3 + 1], d->vertexPositions[v * 3 + 2]), w;
      // Used for vertices for which the model has no normal.
      D3DXVECTOR3 n(0, 1, 0), wn;
      if (d->vertexNormals.size() >= (v + 1) * 3)
        n = D3DXVECTOR3(d->vertexNormals[v * 3], d->vertexNormals[v * 3 + 1], d->vertexNormals[v * 3 + 2]);
      D3DXVec3TransformCoord(&w, &p, &pose);
      D3DXVec3TransformNormal(&wn, &n, &world);
      // The placement may contain a scale, which would otherwise make the vertex brighter or
      // darker.
      D3DXVec3Normalize(&wn, &wn);
      const float wp[3] = {w.x, w.y, w.z};
      m.positions.insert(m.positions.end(), wp, wp + 3);
      m.normals.insert(m.normals.end(), {wn.x, wn.y, wn.z});
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], wp[a]);
        hi[a] = std::max(hi[a], wp[a]);
      }
    }
    float diag[3];
    for (int a = 0; a < 3; ++a) {
      m.centre[a] = (lo[a] + hi[a]) * 0.5f;
      m.minMinusCentre[a] = lo[a] - m.centre[a];
      m.maxMinusCentre[a] = hi[a] - m.centre[a];
      m.half[a] = (hi[a] - lo[a]) * 0.5f;
      diag[a] = hi[a] - lo[a];
    }
    m.radius = 0.5f * std::sqrt(Dot(diag, diag));
  }
}

}  // namespace

bool BakeScene(AseScene& scene, const CompileSettings& settings, CompiledMap& out, SummaryLog& log,
               std::string& error, const std::function<void(const char*)>& status) {
  char text[128];
  auto progress = [&](uint32_t i) {
    // Reports every 1024th triangle, so the callback does not slow the search down.
    if (status && (i % 1024) == 0) {
      std::snprintf(text, sizeof text, "Find n-gons. Poly:%u", i);
      status(text);
    }
  };
  if (status) status("Find n-gons");
  out.quads = FindNGons(scene.triangles, out.polygons, out.vertices, progress);
  // Every polygon needs a material of the table: a scene whose faces found
  // none gets one untextured slot.
  if (!out.polygons.empty() && scene.slots.empty()) {
    log.Warning("the scene has no usable material: its polygons get an untextured one");
    MaterialSlot none;
    none.used = 1;
    scene.slots.push_back(none);
  }
  // The meshes must be in place before the baking, because shadow rays of the polygons test them
  // too.
  LoadStaticMeshes(scene, out, log);
  log.Printf("**********************************************************\n");
  log.Printf("Качество карт освещенности (лучей на точку):%d \n", settings.SamplesPerAxis() * settings.SamplesPerAxis());
  if (status) status("Calculate Light maps");
  Baker baker(scene, settings, out, log, error);
  baker.status = status;
  return baker.Run();
}

// Turns the baked map into the bytes of both output files. Apart from the pair limit, the only
// failure is an octree node that is too dense. After a false return the byte vectors may be
// incomplete and must not be used.
bool WriteLevelMap(const AseScene& scene, const CompileSettings& settings, CompiledMap& map,
                   std::vector<uint8_t>& mapBytes, std::vector<uint8_t>& nakBytes, SummaryLog& log,
                   std::string& error, const std::function<void(const char*)>& status) {
  mapBytes.clear();
  // The level world draws by (material, light-map page) pairs and holds at
  // most 1024 of them: a map that needs more would be refused at load.
  {
    std::vector<uint32_t> pairs;
    for (const MergedPolygon& p : map.polygons) {
      // The material goes into the upper 16 bits and the page into the lower 16: material 3 on
      // page 2 is 0x00030002. Equal pairs become equal numbers that sorting brings together.
      pairs.push_back(uint32_t(p.material) << 16 | (p.staticBlock & 0xFFFF));
      for (int k = 0; k < 8; ++k)
        if (p.slotLight[k] != kFree) pairs.push_back(uint32_t(p.material) << 16 | (p.slotBlock[k] & 0xFFFF));
    }
    std::sort(pairs.begin(), pairs.end());
    // Only the number of distinct pairs matters, so the rest of the vector is not erased.
    const size_t distinct = size_t(std::unique(pairs.begin(), pairs.end()) - pairs.begin());
    if (distinct > kMaxMaterialPagePairs) {
      error = "the map needs " + std::to_string(distinct) + " pairs of material and light-map page (the level " +
              "world holds " + std::to_string(kMaxMaterialPagePairs) + "): use fewer materials";
      return false;
    }
  }
  Out o{mapBytes};
  const bool ao = settings.ambientOcclusion;
  o.U32(ao ? 0x300 : 0x200);
  char tag[16] = {};
  // The lengths leave out the terminating zero; the rest of the 16 bytes is zero from the
  // initialisation.
  std::memcpy(tag, ao ? "Kravo AO Map" : "Kravo Hdr Map", ao ? 12 : 13);
  o.Raw(tag, 16);
  if (!WriteOctree(scene, map, o, error, status)) return false;
  auto& pages = map.pages.Pages();
  o.U32(uint32_t(pages.size()));
  for (const LightmapPage& page : pages) {
    o.U16(kPageSize);
    o.U16(kPageSize);
    // An ambient-occlusion map starts with fully white pages of one byte per texel, whereas the
    // other kind stores three floats per texel.
    if (ao)
      mapBytes.insert(mapBytes.end(), size_t(kPageSize) * kPageSize, 0xFF);
    else
      o.Fs(page.texels.data(), size_t(kPageSize) * kPageSize * 3);
  }
  o.U16(uint16_t(scene.slots.size()));
  // The record size precedes each table of fixed-size records. It has to change together with the
  // Rec size below.
  o.U32(852);
  for (const MaterialSlot& s : scene.slots) {
    Rec r(852);
    r.Text(0, s.path, 256);
    r.Put<uint8_t>(256, s.cull);
    r.Put<uint8_t>(257, s.blend);
    r.Put<uint8_t>(258, s.used);
    r.Put<float>(260, s.scrollU);
    r.Put<float>(264, s.scrollV);
    r.Put<uint32_t>(272, s.flags);
    r.Put<float>(276, s.selfIllum);
    r.Put<uint8_t>(312, s.specularKind);
    r.Put<uint8_t>(313, s.specularLevel);
    // The level world's defaults of the fields the compiler leaves alone.
    r.Put<int32_t>(456, -1);
    r.Put<int32_t>(752, -1);
    r.Put<float>(772, 50.0f);
    r.Put<float>(776, 32.0f);
    r.Put<float>(784, 255.0f);
    r.Put<int32_t>(792, -1);
    r.Put<uint32_t>(796, 0xFFA5A5A5u);
    r.Put<uint8_t>(802, 255);
    o.Raw(r.bytes.data(), r.bytes.size());
  }
  log.Printf("Num Fires:%d\n", int(scene.fires.size()));
  o.U32(uint32_t(scene.fires.size()));
  o.U32(568);
  for (const FireEntry& f : scene.fires) {
    Rec r(568);
    r.Put<uint8_t>(0, 1);
    r.Floats(4, f.position, 3);
    r.Put<float>(16, f.size);
    r.Put<uint32_t>(20, f.value);
    r.Put<float>(24, -1.0f);
    o.Raw(r.bytes.data(), r.bytes.size());
  }
  o.U32(scene.ambient);
  o.U32(uint32_t(scene.lights.size()));
  o.U32(548);
  for (const SceneLight& l : scene.lights) {
    Rec r(548);
    r.Put<uint8_t>(0, l.used);
    r.Put<uint8_t>(1, l.shadows);
    r.Put<uint8_t>(2, l.type);
    r.Floats(4, l.colour, 3);
    r.Put<float>(16, l.intensity);
    r.Put<uint8_t>(20, l.attenuation);
    r.Put<float>(24, l.nearDist);
    r.Put<float>(28, l.farDist);
    r.Put<float>(32, l.hotspot);
    r.Put<float>(36, l.falloff);
    r.Floats(40, l.position, 3);
    r.Floats(52, l.direction, 3);
    r.Put<float>(64, l.targetDistance);
    r.Put<uint8_t>(68, l.dynamicNumber);
    r.Put<float>(72, l.phase);
    r.Put<float>(76, l.speed);
    r.Put<int32_t>(80, -1);
    r.Floats(236, l.plane, 4);
    r.Put<uint8_t>(277, l.specularOff);
    std::memcpy(&r.bytes[332], l.name, 32);
    r.Put<uint8_t>(452, 1);
    o.Raw(r.bytes.data(), r.bytes.size());
  }
  char reflection[256] = {};
  // Copies 255 bytes, so the last one stays zero and ends the text.
  std::memcpy(reflection, scene.reflectionTexture, 255);
  o.Raw(reflection, 256);
  // Both tables share one record layout; only portals store their kind, and for mirrors that byte
  // stays 0.
  for (const auto* table : {&scene.portals, &scene.mirrors}) {
    o.U32(uint32_t(table->size()));
    o.U32(92);
    for (const PortalEntry& p : *table) {
      Rec r(92);
      r.Floats(0, &p.corners[0][0], 12);
      if (table == &scene.portals) r.Put<uint8_t>(89, p.kind);
      o.Raw(r.bytes.data(), r.bytes.size());
    }
  }
  o.U32(uint32_t(scene.volumetrics.size()));
  o.U32(44);
  for (const VolumetricEntry& v : scene.volumetrics) {
    Rec r(44);
    r.Put<uint8_t>(1, v.kind);
    r.Floats(4, v.position, 3);
    r.Put<float>(16, v.radius);
    // The square is stored ready-made beside the radius, so the two must be changed together.
    r.Put<float>(20, v.radius * v.radius);
    r.Put<uint32_t>(24, v.colour);
    r.Put<float>(28, v.density);
    r.Put<uint8_t>(32, v.parameter);
    r.Put<float>(36, v.phase);
    r.Put<float>(40, v.speed);
    o.Raw(r.bytes.data(), r.bytes.size());
  }
  // Static meshes: the record, its vertex colours, then per instance its
  // dynamic lights' colours. A mesh whose model was not found is stored as
  // such (no colours); the level world skips it.
  o.U32(uint32_t(scene.staticMeshes.size()));
  o.U32(768);
  for (size_t i = 0; i < scene.staticMeshes.size(); ++i) {
    const PlacedModel& m = scene.staticMeshes[i];
    // Null for a mesh without a model. The record is written all the same, so the numbering of the
    // instances stays that of the scene.
    const MeshBake* b = i < map.meshes.size() && map.meshes[i].model >= 0 ? &map.meshes[i] : nullptr;
    Rec r(768);
    r.Text(0, m.path.c_str(), 512);
    r.Floats(512, m.world, 16);
    r.Put<uint8_t>(612, b ? 0 : 1);
    r.Put<uint8_t>(613, 1);
    r.Put<uint8_t>(615, 1);
    r.Put<int32_t>(616, b ? b->model : -1);
    for (int k = 0; k < 8; ++k) r.Put<int32_t>(696 + 4 * k, b ? b->lights[k] : -1);
    if (b) {
      r.Floats(624, b->centre, 3);
      r.Floats(636, b->minMinusCentre, 3);
      r.Floats(648, b->maxMinusCentre, 3);
      r.Floats(660, b->half, 3);
      r.Put<float>(672, b->radius);
      r.Put<uint8_t>(676, 1);
      // Tells how many colours follow the record. It stays 0 for a mesh without a model, which is
      // followed by none.
      r.Put<uint32_t>(688, uint32_t(b->colours.size()));
    }
    o.Raw(r.bytes.data(), r.bytes.size());
    if (b) o.Raw(b->colours.data(), b->colours.size() * 4);
  }
  for (size_t i = 0; i < scene.staticMeshes.size(); ++i) {
    const MeshBake* b = i < map.meshes.size() && map.meshes[i].model >= 0 ? &map.meshes[i] : nullptr;
    // Counts the slots in use from the front. A mesh without a model writes 0 and no colours.
    uint32_t k = 0;
    while (b && k < 8 && b->lights[k] != -1) ++k;
    o.U32(k);
    for (uint32_t j = 0; j < k; ++j) o.Raw(b->lightColours[j].data(), b->lightColours[j].size() * 4);
  }

  nakBytes.clear();
  Out n{nakBytes};
  n.U32(uint32_t(scene.dynamicObjects.size()));
  n.U32(356);
  for (const PlacedModel& m : scene.dynamicObjects) {
    Rec r(356);
    r.Text(0, m.path.c_str(), 292);
    r.Floats(292, m.world, 16);
    n.Raw(r.bytes.data(), r.bytes.size());
  }
  return true;
}

std::string ReplaceExtension(const std::string& path, const char* extension) {
  // A dot before the last separator belongs to a folder: "maps.v2/level" gets the extension
  // appended, while "maps/level.ase" has its own replaced.
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + extension;
  return path.substr(0, dot) + extension;
}

namespace {
// Writes a temporary file beside the target and renames it when complete, so a failed write leaves
// an existing file under the final name untouched.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temp = path + ".part";
  {
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}
}  // namespace

// Returns 0 on success and 1 on failure, which suits a process exit code. The log and both outputs
// lie beside the scene file and differ only in their extension.
int CompileSceneFile(const std::string& scenePath, const CompileSettings& settings,
                     const std::function<void(const char*)>& status) {
  SummaryLog log;
  const std::string logPath = ReplaceExtension(scenePath, ".txt");
  // Sends the message to the log, to stderr and to the status callback. The two checks below run
  // before the log is open and therefore write to stderr only.
  auto stop = [&](const std::string& message) {
    log.Printf("Error: %s\n", message.c_str());
    std::fprintf(stderr, "mapcompile: %s: %s\n", scenePath.c_str(), message.c_str());
    if (status) status(("Error: " + message).c_str());
    return 1;
  };
  std::ifstream in(scenePath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mapcompile: %s: the scene file cannot be opened\n", scenePath.c_str());
    return 1;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  // A negative size means that the position could not be read. The limit is tested before memory
  // for the whole file is reserved.
  if (size < 0 || size > (std::streamoff(1) << 30)) {
    std::fprintf(stderr, "mapcompile: %s: the scene file is larger than 1 GiB\n", scenePath.c_str());
    return 1;
  }
  std::string text(size_t(size), '\0');
  in.read(&text[0], size);
  // A missing log is reported, but the compile goes on without it.
  if (!log.Open(logPath)) std::fprintf(stderr, "mapcompile: the summary log %s cannot be created\n", logPath.c_str());
  AseScene scene;
  std::string error;
  CompiledMap map;
  std::vector<uint8_t> mapBytes, nakBytes;
  if (!CompileSceneText(text, settings, scene, map, mapBytes, nakBytes, log, error, status)) return stop(error);
  const std::string mapPath = ReplaceExtension(scenePath, ".map");
  const std::string nakPath = ReplaceExtension(scenePath, ".mapnak");
  // Both results are complete in memory by now, so a scene that fails to compile leaves the
  // earlier output files as they were.
  if (!WriteFileAtomically(mapPath, mapBytes)) return stop("the level map " + mapPath + " cannot be written");
  if (!WriteFileAtomically(nakPath, nakBytes)) return stop("the object list " + nakPath + " cannot be written");
  log.Printf("Compiled %s: %u polygons, %u light-map pages, %u warnings\n", mapPath.c_str(),
             uint32_t(map.polygons.size()), map.pages.PageCount(), log.WarningCount());
  if (status) status("Done");
  return 0;
}

bool CompileSceneText(const std::string& text, const CompileSettings& settings, AseScene& scene, CompiledMap& map,
                      std::vector<uint8_t>& mapBytes, std::vector<uint8_t>& nakBytes, SummaryLog& log,
                      std::string& error, const std::function<void(const char*)>& status) {
  if (!ReadAseScene(text, settings, scene, log, error, status)) return false;
  // Stops here with a clear message, before the merging and baking stages, which would have
  // nothing to work on.
  if (scene.triangles.empty()) {
    error = "the scene holds no usable level geometry";
    return false;
  }
  if (!BakeScene(scene, settings, map, log, error, status)) return false;
  // Every four-corner polygon uses up two triangles: 1000 triangles with 300 quads leave 1000 - 2
  // x 300 = 400 single ones in the report.
  const uint32_t T = uint32_t(scene.triangles.size());
  log.Printf("*************************\n Всего треугольников:%d Точек:%d \n После оптимизации:\nПолигонов:%d\n4-х "
             "угольников:%d \n3-х угольников:%d\nТочек:%d\n",
             int(T), int(3 * T), int(map.polygons.size()), int(map.quads), int(T - 2 * map.quads),
             int(map.vertices.size()));
  log.Printf("Источников света:%d Ambient:%x\n", int(scene.lightObjectCount), scene.ambient);
  log.Printf("Динамических источников света:%d \n", int(scene.dynamicLightsUsed));
  log.Printf("Источников объемного тумана:%d \n", int(scene.volumetrics.size()));
  log.Printf("Источников дыма:%d \n", int(scene.smokeSources));
  return WriteLevelMap(scene, settings, map, mapBytes, nakBytes, log, error, status);
}

}  // namespace mapc

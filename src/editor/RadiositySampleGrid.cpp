/*
 * Turns one map polygon into a small grid of light samples, in stages that pass plain structs
 * along. PrepareLightmapFrame projects the corners onto two axes, takes their bounding rectangle
 * and derives the grid size. SamplePolygonGrid maps the cells of that frame back onto the
 * polygon's plane, calls the sampler for some and averages neighbours for others. FilterGrid then
 * smooths the result into a second grid. No state is kept between calls, so the frame must belong
 * to the polygon being sampled.
 */
#include "editor/RadiositySampleGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/LightmapGeometry.h"
#include "world/LevelMapFile.h"

namespace rad {

namespace {

// The marker is a NaN, which compares unequal even to itself, so the bits are compared instead of
// the floats. Other NaN patterns do not count as missing.
bool IsMissing(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits == kMissingLightMapCoordinate;
}

// The polygon-plane coordinates (s, t) of a position by the projection axis.
bool Project(uint8_t axis, const float p[3], float& s, float& t) {
  switch (axis) {
    case 1: s = p[0], t = p[1]; return true;
    case 2: s = p[0], t = p[2]; return true;
    case 4: s = p[2], t = p[1]; return true;
    default: s = t = 0; return false;
  }
}

// The point of the polygon's plane at (s, t), solving the dropped coordinate.
D3DXVECTOR3 PlanePoint(const MapPolygon& p, uint8_t axis, float s, float t) {
  const float a = p.normal.x, b = p.normal.y, c = p.normal.z, d = p.planeD;
  // Solves a*x + b*y + c*z + d = 0 for the dropped coordinate. A floor with normal (0, 1, 0) and
  // planeD -100 on axis 2 gives y = 100 / 1 = 100. A zero factor yields 0 instead of a division by
  // zero.
  auto solve = [](float num, float den) { return den != 0 ? -num / den : 0.0f; };
  switch (axis) {
    case 1: return D3DXVECTOR3(s, t, solve(a * s + b * t + d, c));
    case 2: return D3DXVECTOR3(s, solve(a * s + c * t + d, b), t);
    default: return D3DXVECTOR3(solve(b * t + c * s + d, a), t, s);
  }
}

}  // namespace

// The order counts, because the limits apply both before and after the reducing flags. A raw 50
// stays 50 without flags, becomes 25 with 0x2, 6 with 0x10000, and with 0x4 it grows to 200 and is
// cut to 192. Flags 0x8 and 0x200 force 2 whatever the extent.
void AdjustGridSize(uint32_t flags, int& w, int& h) {
  if (flags & 0x4) w *= 4, h *= 4;
  if (w < 4) w = 2;
  if (h < 4) h = 2;
  w = std::min(w, 192), h = std::min(h, 192);
  if (flags & 0x2) w /= 2, h /= 2;
  if (flags & 0x10000) w /= 8, h /= 8;
  if (flags & 0x8) w = h = 2;
  if (flags & 0x200) {
    w = h = 2;
  } else {
    w = std::min(w, 192), h = std::min(h, 192);
    if (w < 4) w = 2;
    if (h < 4) h = 2;
  }
}

uint32_t PrepareLightmapFrame(const MapNode& node, const MapPolygon& p, uint8_t axis, int quality, int o, int pi,
                              LightmapFrame& frame, FrameProblems* problems,
                              const std::function<void(const char*)>& log) {
  char line[128];
  frame = LightmapFrame();
  frame.projectionAxis = axis;
  const uint32_t n = p.VertexCount();
  float s[4], t[4];
  // The arrays hold four entries, so the polygon must have one to four vertices. An unknown axis
  // leaves zeros in them, which ends in a 4 x 4 grid that SamplePolygonGrid later refuses.
  for (uint32_t k = 0; k < n; ++k) {
    if (!Project(axis, node.vertices[p.firstVertex + k].position, s[k], t[k])) {
      if (problems) problems->wrongAxis = true;
      std::snprintf(line, sizeof line, "wrong pplane index:%d poly:%d\n", o, pi);
      if (log) log(line);
    }
  }
  const MapVertex& first = node.vertices[p.firstVertex];
  frame.origin[0] = first.uv[2];
  frame.origin[1] = first.uv[3];
  if (IsMissing(frame.origin[0]) || IsMissing(frame.origin[1])) {
    if (problems) problems->missingCoordinate = true;
    std::snprintf(line, sizeof line, "wrong tu/tv index:%d poly:%d\n", o, pi);
    if (log) log(line);
  }
  float minS = s[0], minT = t[0], maxS = s[0], maxT = t[0];
  // u follows the vertex with the smallest s and v the one with the smallest t, which may be two
  // different vertices. On a tie the earlier vertex wins.
  for (uint32_t k = 1; k < n; ++k) {
    const MapVertex& v = node.vertices[p.firstVertex + k];
    if (s[k] < minS) minS = s[k], frame.origin[0] = v.uv[2];
    if (t[k] < minT) minT = t[k], frame.origin[1] = v.uv[3];
    if (s[k] > maxS) maxS = s[k];
    if (t[k] > maxT) maxT = t[k];
  }
  frame.rect[0] = minS, frame.rect[1] = minT, frame.rect[2] = maxS, frame.rect[3] = maxT;
  float es = maxS - minS, et = maxT - minT;
  if (es == 0) es = 0.0001f;
  if (et == 0) et = 0.0001f;
  const float q = quality == 1 ? 0.1f : quality == 2 ? 0.0333333f : quality == 3 ? 0.025f : 0.05f;
  // Sizes beyond the largest grid are limited below; the float is clamped
  // first so that huge (or not finite) extents cannot break the conversion.
  auto raw = [](float v) { return std::isfinite(v) ? int(std::clamp(v, 0.0f, 1e6f)) : 0; };
  int w = raw(es * q), h = raw(et * q);
  w &= ~1, h &= ~1;
  AdjustGridSize(p.flags, w, h);
  // Halving can leave an odd side, so it is brought down to even and widened by 2: 25 gives 2 * 12
  // + 2 = 26. The sampling passes rely on even sides.
  frame.width = uint32_t(2 * (w / 2) + 2);
  frame.height = uint32_t(2 * (h / 2) + 2);
  return frame.width * frame.height;
}

float ColourRatio(float a, float b) {
  if (a == 0 && b == 0) return 1.0f;
  return a > b ? b / a : a / b;
}

bool SamplePolygonGrid(const MapNode& node, const MapPolygon& p, const LightmapFrame& frame,
                       const SampleFunction& sample, SampleGrid& grid) {
  const uint8_t axis = frame.projectionAxis;
  if (axis != 1 && axis != 2 && axis != 4) return false;
  const uint32_t W = frame.width, H = frame.height;
  grid.width = W;
  grid.height = H;
  grid.cells.assign(size_t(W) * H * 3, 0.0f);
  grid.rendered.assign(size_t(W) * H, 0);
  const D3DXVECTOR3 p00 = PlanePoint(p, axis, frame.rect[0], frame.rect[1]);
  const D3DXVECTOR3 ps = PlanePoint(p, axis, frame.rect[2], frame.rect[1]);
  const D3DXVECTOR3 pt = PlanePoint(p, axis, frame.rect[0], frame.rect[3]);
  const D3DXVECTOR3 es = ps - p00, et = pt - p00;
  const bool quad = (p.flags & kPolyQuad) != 0;
  auto pos = [&](uint32_t k) { return node.vertices[p.firstVertex + k].position; };

  auto render = [&](uint32_t i, uint32_t j) {
    const D3DXVECTOR3 P = p00 + es * ((i + 0.5f) / W) + et * ((j + 0.5f) / H);
    D3DXVECTOR3 N = p.normal;
    if (p.flags & kPolyVertexNormals) {
      const float pp[3] = {P.x, P.y, P.z};
      float fB = 0, g = 0;
      const D3DXVECTOR3* M = p.vertexNormals;
      // A quad is tried as triangle 1, 2, 3 first, then falls back to 0, 1, 2. The rectangle also
      // covers points outside the polygon, so the fallback is used without a test. The blended
      // normal is not normalised, so the sampler must accept any length.
      if (quad && mapc::PolygonPointBarycentric(pp, pos(1), pos(2), pos(3), axis, fB, g)) {
        N = M[1] + (M[2] - M[1]) * fB + (M[3] - M[1]) * g;
      } else {
        mapc::PolygonPointBarycentric(pp, pos(0), pos(1), pos(2), axis, fB, g);
        N = M[0] + (M[1] - M[0]) * fB + (M[2] - M[0]) * g;
      }
    }
    sample(P, N, grid.Cell(i, j));
    grid.rendered[size_t(j) * W + i] = 1;
  };

  const uint32_t s = W < 2 ? 1 : 2;
  for (uint32_t i = 0; i < W; i += s)
    for (uint32_t j = 0; j < H; j += s) render(i, j);
  if (s == 2) {
    // With an even W the last column has an odd index, which the pass above skips, and no right
    // neighbour to average with; the last row is alike. A 4 x 4 grid then leaves (1, 0), (1, 2),
    // (0, 1), (2, 1) and (1, 1) to the refinement.
    for (uint32_t j = 0; j < H; ++j) render(W - 1, j);
    for (uint32_t i = 0; i < W; ++i) render(i, H - 1);
  }
  // Refinement between rendered neighbours.
  auto refine = [&](uint32_t i, uint32_t j, uint32_t ai, uint32_t aj, uint32_t bi, uint32_t bj, float threshold) {
    const float* a = grid.Cell(ai, aj);
    const float* b = grid.Cell(bi, bj);
    // One channel at or below the threshold is enough to render. At 0.25, the pair 0.2 and 0.8 is
    // rendered, while 0.4 and 0.8 are averaged to 0.6.
    for (int c = 0; c < 3; ++c)
      if (ColourRatio(a[c], b[c]) <= threshold) return render(i, j);
    float* cell = grid.Cell(i, j);
    for (int c = 0; c < 3; ++c) cell[c] = (a[c] + b[c]) * 0.5f;
  };
  for (uint32_t step = s; step > 1; step /= 2) {
    const uint32_t h = step / 2;
    const float threshold = std::pow(0.5f, float(step));
    for (uint32_t i = h; i < W - 1; i += step)
      for (uint32_t j = 0; j < H - 1; j += step) refine(i, j, i - h, j, i + h, j, threshold);
    for (uint32_t i = 0; i < W - 1; i += step)
      for (uint32_t j = h; j < H - 1; j += step) refine(i, j, i, j - h, i, j + h, threshold);
    // These cells average the ones above and below, which the first loop of this step filled, so
    // this loop has to run after it.
    for (uint32_t i = h; i < W - 1; i += step)
      for (uint32_t j = h; j < H - 1; j += step) refine(i, j, i, j - h, i, j + h, threshold);
  }
  return true;
}

void FilterGrid(const SampleGrid& in, SampleGrid& out) {
  out.width = in.width;
  out.height = in.height;
  out.cells.assign(in.cells.size(), 0.0f);
  out.rendered = in.rendered;
  const int W = int(in.width), H = int(in.height);
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) {
      float sum[3] = {0, 0, 0};
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          // Clamping repeats border cells, so nine values are summed even at the edge; a corner
          // cell counts itself four times. The two grids must be distinct, because out.cells is
          // zeroed before in is read.
          const int x = std::clamp(i + dx, 0, W - 1), y = std::clamp(j + dy, 0, H - 1);
          const float* c = in.Cell(uint32_t(x), uint32_t(y));
          for (int k = 0; k < 3; ++k) sum[k] += c[k];
        }
      float* o = out.Cell(uint32_t(i), uint32_t(j));
      for (int k = 0; k < 3; ++k) o[k] = sum[k] * 0.11111111f;
    }
}

}  // namespace rad

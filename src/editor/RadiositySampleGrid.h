// The radiosity sample grid: every polygon of the loaded map is covered by a
// grid of sample points laid over its light-map rectangle. Every other point
// (and the last row and column) is rendered; the points between are
// interpolated from their neighbours unless those differ by a factor of four
// or more in some channel. The grid is then smoothed with a 3 x 3 box filter.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

struct MapNode;
struct MapPolygon;

namespace rad {

// Marks a missing light-map coordinate (a quiet NaN's bits).
constexpr uint32_t kMissingLightMapCoordinate = 0xFFC00000u;

// A polygon's light-map rectangle and grid, computed once per run.
struct LightmapFrame {
  uint8_t projectionAxis = 0;  // 1 x/y, 2 x/z, 4 z/y
  float origin[2] = {0, 0};    // LightmapOrigin (u, v), page coordinates
  float rect[4] = {0, 0, 0, 0};  // min s, min t, max s, max t
  uint32_t width = 0, height = 0;  // W and H: even, 4..194
};

// Problems the preparation found (each also a log line through `log`).
struct FrameProblems {
  bool wrongAxis = false;
  bool missingCoordinate = false;
};

// Fills the frame of polygon p of node n (object index o, polygon index pi in
// the log lines) and returns W * H. quality is the light-map quality setting
// (0 normal, 1 high, 2 low, 3 lowest).
uint32_t PrepareLightmapFrame(const MapNode& node, const MapPolygon& p, uint8_t axis, int quality, int o, int pi,
                              LightmapFrame& frame, FrameProblems* problems,
                              const std::function<void(const char*)>& log);

// The grid side from a raw size w (trunc(extent x quality factor), rounded
// down to even) and the polygon's flag word: both sides of a polygon follow
// the same steps.
void AdjustGridSize(uint32_t flags, int& w, int& h);

// 1 when both are 0; else the smaller over the larger.
float ColourRatio(float a, float b);

// The sampler: renders from point P along normal N and returns blue, green,
// red in 0..1.
using SampleFunction = std::function<void(const D3DXVECTOR3& P, const D3DXVECTOR3& N, float out[3])>;

// A grid of W x H cells, three floats (blue, green, red) each, cell (i, j)
// at j * W + i.
struct SampleGrid {
  uint32_t width = 0, height = 0;
  std::vector<float> cells;
  std::vector<uint8_t> rendered;  // 1 for cells the sampler rendered
  float* Cell(uint32_t i, uint32_t j) { return &cells[(size_t(j) * width + i) * 3]; }
  const float* Cell(uint32_t i, uint32_t j) const { return &cells[(size_t(j) * width + i) * 3]; }
};

// Fills the grid of one polygon through the sampler (rendered and
// interpolated cells). False (grid untouched) when the polygon has no valid
// projection axis.
bool SamplePolygonGrid(const MapNode& node, const MapPolygon& p, const LightmapFrame& frame,
                       const SampleFunction& sample, SampleGrid& grid);

// The 3 x 3 box filter with clamped edges.
void FilterGrid(const SampleGrid& in, SampleGrid& out);

}  // namespace rad

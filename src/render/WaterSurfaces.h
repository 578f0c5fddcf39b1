// The level's water surfaces: one per active level volume of the water kind
// (5), whose top face the volume code writes into the surface's vertices.
// Minimal form until the water effect exists: a surface keeps its vertices
// in memory (no device buffer, no wave texture) and is not drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

// One 68-byte water vertex, field by field.
struct WaterVertex {
  float position[3];
  float normal[3];
  uint8_t colour[4];  // blue, green, red, alpha
  float uv[2];
  float uv2[2];
  float tangent[3];
  float binormal[3];
};
static_assert(sizeof(WaterVertex) == 68, "water vertex size");

struct WaterSurface {
  std::vector<WaterVertex> vertices;  // the vertex buffer; its size is the vertex count
  bool locked = false;
  D3DXVECTOR3 topCentre{0, 0, 0};
  D3DXVECTOR3 centre{0, 0, 0};
  D3DXVECTOR3 boundsMax{0, 0, 0}, boundsMin{0, 0, 0}, boundsCentre{0, 0, 0}, boundsHalf{0, 0, 0};
  D3DXVECTOR3 corners[4];
  int32_t volume = -1;  // the level volume the surface belongs to

  // The vertex buffer's lock: the vertices to write, null when already locked.
  WaterVertex* Lock();
  void Unlock() { locked = false; }
};

extern std::vector<WaterSurface> WaterSurfaces;
// Surface `index`, null when out of range.
WaterSurface* GetWaterSurface(int32_t index);

// Level load: one surface of four vertices per active, enabled level volume
// of kind 5; each such volume is linked to its surface and the surface is
// built from the volume's box.
void BuildWaterSurfaces();
// Frees every surface (the links of the volumes are left to the next build).
void ReleaseWaterSurfaces();

// Grass placement: plants grass on the floor polygons of the main map once per
// level load and bakes each polygon's grass into one static vertex buffer and
// one index buffer, which the grass renderer draws.
#pragma once

#include <cstdint>
#include <vector>

#include "base/winapi/d3dx_math.h"

struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;

// Caps of one polygon's grass.
constexpr uint32_t kGrassInstancesPerPolygon = 2048;
constexpr uint32_t kGrassVerticesPerPolygon = 1000000;
constexpr uint32_t kGrassWorkInstances = 4096;
// The rays of the blocking test reach this far above the floor point.
constexpr float kGrassClearance = 200.0f;
// Vertex sizes of the baked buffers: deferred renderer (position, normal,
// u, v, sway) and fixed-function (position, colour, u, v, sway).
constexpr uint32_t kGrassDeferredVertexSize = 36;
constexpr uint32_t kGrassFixedVertexSize = 28;

// One planted grass model (work record of a placement run).
struct GrassInstance {
  D3DXMATRIX world;
  uint8_t kind = 0;
  uint32_t colour = 0xFFFFFFFFu;
};

// The grass of one polygon of the main map.
struct PolygonGrass {
  uint32_t vertexCount = 0;
  uint32_t triangleCount = 0;
  uint8_t index32 = 0;  // the index buffer holds 32-bit indices
  IDirect3DVertexBuffer9* vertexBuffer = nullptr;
  IDirect3DIndexBuffer9* indexBuffer = nullptr;
};

// Per node of the main map, per polygon of the node (filled by
// PlaceLevelGrass, sized like the main map's nodes).
extern std::vector<std::vector<PolygonGrass>> LevelGrass;
// Grass instances planted by the last placement.
extern uint32_t LevelGrassInstanceCount;

// Plants the level's grass on map slot 0 (see the preconditions in the
// source). Buffers go to the map reader's device (MapLoadDevice) or, without
// it, the renderer's device; with neither only the counts are set.
void PlaceLevelGrass();
// Releases every polygon's grass buffers and empties LevelGrass.
void ReleaseLevelGrass();
// The grass of a polygon of the main map, or null.
const PolygonGrass* FindPolygonGrass(uint32_t node, uint32_t polygon);

// The grass model slots: the models the grass placement plants and the grass
// renderer draws, with the per-vertex values both use.
#pragma once

#include <cstdint>
#include <vector>

#include "base/winapi/d3dx_math.h"

constexpr int kGrassModelSlotCount = 32;

// A grass model vertex as the model file gives it (32 bytes).
struct GrassModelVertex {
  float position[3];
  float normal[3];
  float u, v;
};
static_assert(sizeof(GrassModelVertex) == 32, "GrassModelVertex is 32 bytes");

struct GrassModelSlot {
  uint8_t loaded = 0;      // 1 once the slot is filled
  int32_t model = -1;      // model table index, -1 empty
  int32_t textureSlot = -1;  // model-texture slot of the model's first material
  D3DXMATRIX baseMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // first-bone transform
  std::vector<GrassModelVertex> vertices;
  std::vector<uint16_t> indices;       // triangle list
  std::vector<float> heightFactor;     // 0 at the lowest vertex, 1 at the highest
  std::vector<float> swayWeight;       // height factor x the slot's sway factor

  uint32_t VertexCount() const { return uint32_t(vertices.size()); }
  uint32_t TriangleCount() const { return uint32_t(indices.size() / 3); }
};

extern GrassModelSlot GrassModelSlots[kGrassModelSlotCount];

// Clears the 32 grass model slots.
void ResetGrassModelSlots();
// Loads a grass model into a slot (0..31): the model's vertices, triangles
// and first-bone transform, the height factor of every vertex (its height
// within the placed model's height range) and that factor times
// `heightScale`. A model that does not load leaves the slot not loaded.
void LoadGrassModel(const char* file, int slot, float heightScale);

// Placing a decal at a point. Minimal form until the decals exist: the
// requests are counted and the last one kept.
#pragma once

#include <cstdint>

#include "platform/d3dx/d3dx_math.h"

struct DecalRequest {
  D3DXVECTOR3 position{0, 0, 0};
  bool hasDirection = false;
  D3DXVECTOR3 direction{0, 0, 0};
  float size = 0;
  int32_t kind = 0;
  int32_t material = 0;
  uint8_t flagA = 0, flagB = 0;
};
extern DecalRequest LastDecalRequest;
extern int32_t DecalRequestCount;

// A decal of `kind` and `size` at the position (direction null: none).
void AddDecalAt(const D3DXVECTOR3& position, const D3DXVECTOR3* direction, float size, int32_t kind,
                int32_t material, uint8_t flagA, uint8_t flagB);

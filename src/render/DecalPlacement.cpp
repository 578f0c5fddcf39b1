/*
 * Keeps each decal request whole, overwriting the one before, and counts it. A null direction
 * leaves the zero vector with hasDirection false.
 */
#include "render/DecalPlacement.h"

DecalRequest LastDecalRequest;
int32_t DecalRequestCount = 0;

void AddDecalAt(const D3DXVECTOR3& position, const D3DXVECTOR3* direction, float size, int32_t kind,
                int32_t material, uint8_t flagA, uint8_t flagB) {
  DecalRequest r;
  r.position = position;
  r.hasDirection = direction != nullptr;
  if (direction) r.direction = *direction;
  r.size = size;
  r.kind = kind;
  r.material = material;
  r.flagA = flagA;
  r.flagB = flagB;
  LastDecalRequest = r;
  ++DecalRequestCount;
}

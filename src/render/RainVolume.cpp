/*
 * Stores the box and switch handed in straight into the global RainEffect, since the setter is
 * static; the volume flag and fade times are left untouched.
 */
#include "render/RainVolume.h"

Rain RainEffect;

void Rain::SetRainVolume(uint8_t on, const D3DXMATRIX& localMatrix, float topHeight, int32_t volume,
                         const D3DXVECTOR3& maxCorner, const D3DXVECTOR3& minCorner) {
  RainEffect.on = on;
  RainEffect.topHeight = topHeight;
  RainEffect.localMatrix = localMatrix;
  RainEffect.volume = volume;
  RainEffect.minCorner = minCorner;
  RainEffect.maxCorner = maxCorner;
}

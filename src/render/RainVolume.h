// The rain effect's volume: the box a rain volume of the level hands over
// every frame and the fade of the rain in and out. Minimal form until the
// rain effect exists: the values are kept for it.
#pragma once

#include <cstdint>

#include "platform/d3dx/d3dx_math.h"

struct Rain {
  uint8_t on = 0;
  float topHeight = 0;
  D3DXMATRIX localMatrix;
  int32_t volume = -1;
  D3DXVECTOR3 minCorner{0, 0, 0}, maxCorner{0, 0, 0};
  // Set while a rain volume is handed over; its changes start the fades.
  uint8_t volumeFlag = 0;
  float fadeStart = 0;     // game clock, seconds
  float fadeDuration = 0;  // seconds

  static void SetRainVolume(uint8_t on, const D3DXMATRIX& localMatrix, float topHeight, int32_t volume,
                            const D3DXVECTOR3& maxCorner, const D3DXVECTOR3& minCorner);
};
extern Rain RainEffect;

// Points inside the main map's box from a fixed sequence, for the level
// query benchmarks: the same points in every run.
#pragma once

#include <cstdint>

#include "world/LevelMapFile.h"

struct LevelPoints {
  uint32_t seed = 12345;
  float Next(float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
  }
  D3DXVECTOR3 Inside() {
    const LevelMap& m = LevelMaps[0];
    return D3DXVECTOR3(Next(m.boundsMin.x, m.boundsMax.x), Next(0, 200), Next(m.boundsMin.z, m.boundsMax.z));
  }
  // A segment from a point inside to one up to 500 units away.
  void Segment(D3DXVECTOR3& a, D3DXVECTOR3& b) {
    a = Inside();
    b = a + D3DXVECTOR3(Next(-500, 500), Next(-300, 100), Next(-500, 500));
  }
};

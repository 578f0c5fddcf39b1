#include "render/MapfileRenderHooks.h"

#include <cmath>

#include "world/LevelMapFile.h"

uint8_t MainPassFlag = 0;
int32_t DynamicLightCount = 0;
FireRecord FireTable[kFireTableSize];
int32_t ActiveFireIndex = -1;

bool SelectLightsForPoint(const LevelMap& map, const D3DXVECTOR3& point,
                                       D3DXVECTOR3* lightPosition, int32_t* chosenIndex,
                                       const int32_t* chosenSoFar, int chosenCount, float* distance,
                                       const D3DXVECTOR3*, int) {
  int best = -1;
  float bestDistance = 0;
  for (size_t i = 0; i < map.lights.size(); ++i) {
    const MapLight& l = *map.lights[i];
    if (!l.vertexLit || l.notVertexLit) continue;
    bool taken = false;
    for (int k = 0; k < chosenCount; ++k) taken = taken || chosenSoFar[k] == int32_t(i);
    if (taken) continue;
    D3DXVECTOR3 d = D3DXVECTOR3(l.position) - point;
    float len = D3DXVec3Length(&d);
    if (l.attenuation && len > l.farDistance) continue;
    if (best < 0 || len < bestDistance) {
      best = int(i);
      bestDistance = len;
    }
  }
  if (best < 0) return false;
  *lightPosition = D3DXVECTOR3(map.lights[best]->position);
  *chosenIndex = best;
  *distance = bestDistance;
  return true;
}

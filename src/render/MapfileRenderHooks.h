// Renderer and visual-effect entry points the level map reader and its render
// set-up call. Minimal homes until the texture tables, the scene renderer and
// the visual effects exist: the definitions are weak so that the owners'
// definitions replace them.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3dx/d3dx_math.h"

struct LevelMap;

#include "render/DeviceObjects.h"
#include "render/LevelloadRender.h"
#include "render/TextureTables.h"

// Set while the main view is drawn.
extern uint8_t MainPassFlag;
// Number of the current dynamic lights.
extern int32_t DynamicLightCount;

// The fire table of the visual effects: 1024 records of 568 bytes.
constexpr int kFireTableSize = 1024;
struct FireRecord {
  uint8_t bytes[568];
};
constexpr int kFireInUseOffset = 0;
constexpr int kFireVoiceOffset = 556;
constexpr int kFireSoundStartedOffset = 560;
extern FireRecord FireTable[kFireTableSize];
// Fire that projectiles and the world drawing follow, -1 none.
extern int32_t ActiveFireIndex;

// The next light of the main map's list for a point: only lights with byte
// 252 set and byte 276 clear, not chosen yet, holding the point within their
// far distance when attenuated. Writes position, list index and distance.
bool SelectLightsForPoint(const LevelMap& map, const D3DXVECTOR3& point, D3DXVECTOR3* lightPosition,
                          int32_t* chosenIndex, const int32_t* chosenSoFar, int chosenCount,
                          float* distance, const D3DXVECTOR3* vertexNormals, int normalCount);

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
// The current dynamic lights (DynamicLightCount).
#include "render/DynamicLights.h"

// The fire table of the visual effects (FireTable, CarriedFireIndex).
#include "render/FireTable.h"

// The light picks of the per-vertex lighting: FindDominantLight
// (render/WorldLights.h).
#include "render/WorldLights.h"

// Renderer, effect and frame-clock services that the level load calls, until
// their subsystems exist: each keeps the state the load sets and does no
// device work.
#pragma once

#include <cstdint>

#include "render/FrameClock.h"

struct LevelMap;

// Scene rendering.
#include "render/AttachedLights.h"  // ClearAttachments
#include "render/SunShadowSplits.h"  // FreeCasterCaches, InitCasterCaches
#include "render/GrassModelSlots.h"  // LoadGrassModel
#include "render/MapCells.h"  // ClearCellLists
#include "render/ScriptLights.h"  // CreateObjectLights
void FreeDeferredSprites();
#include "render/ShadowLights.h"  // ResetShadowLights, CreateShadowLights
// Video textures (render/VideoTexture.h).
void ReleaseVideoTextures();
// Visual effects.
void ReleaseDecalBuffers();
#include "render/WaterSurfaces.h"  // ReleaseWaterSurfaces, BuildWaterSurfaces
void LoadDistortTexture(const char* name);
void InitRainLighting();
void LoadDecalTextures();
void InitLevelWind();
// The first word of the 256 sprite records and of the 512 trail records := 0.
void ClearSpriteAndTrailRecords();

// Frame clock (FrameFactor, AveragedFrameFactor, FrameMeasureSeconds,
// AutosaveTime) and camera values the load resets.
extern int32_t FramesSinceLevelStart;
extern float CameraDistance;
extern float MaxCameraDistance;
extern int32_t MipMapTestTexture;
// The fixed-function fog switch and colour word.
extern uint8_t FixedFogEnabled;
extern uint32_t FixedFogColour;

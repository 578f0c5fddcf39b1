// Frame and camera values the level load resets, and the sprite and trail
// records it clears (render/LevelloadRender.cpp).
#pragma once

#include <cstdint>

// The first word of the 256 sprite records and of the 512 trail records := 0.
void ClearSpriteAndTrailRecords();

extern int32_t FramesSinceLevelStart;
extern float CameraDistance;
extern float MaxCameraDistance;
extern int32_t MipMapTestTexture;
// The fixed-function fog switch and colour word.
extern uint8_t FixedFogEnabled;
extern uint32_t FixedFogColour;

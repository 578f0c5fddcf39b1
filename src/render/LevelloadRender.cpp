/*
 * Defines the frame, camera, mip-test and fog globals with their start values.
 */
#include "render/LevelloadRender.h"

int32_t FramesSinceLevelStart = 0;
float CameraDistance = 350.0f;
float MaxCameraDistance = 350.0f;
int32_t MipMapTestTexture = -1;
uint8_t FixedFogEnabled = 0;
uint32_t FixedFogColour = 0;

void ClearSpriteAndTrailRecords() {}

// Physics-side operations that trigger actions call on the level volumes and
// world items. Minimal forms until the physics world exists.
#pragma once

#include <cstdint>
#include <vector>

// The level volumes are the scene table LevelVolumeRecords (world/SceneRecords.h).
void propertyZoneEnable(int32_t volume);
void propertyZoneDisable(int32_t volume);

// The world items are the scene table WorldItemRecords (world/SceneRecords.h).
void CreateWorldItemBody(int32_t item, const float scale[3]);
// Deletes the physical body of world item `item` (none: nothing).
void ReleaseWorldItemBody(int32_t item);

// Physics-side operations that trigger actions call on the level volumes.
// Minimal forms until the physics world exists. (World items: PhysX/WorldItems.h.)
#pragma once

#include <cstdint>
#include <vector>

// The level volumes are the scene table LevelVolumeRecords (world/SceneRecords.h).
void propertyZoneEnable(int32_t volume);
void propertyZoneDisable(int32_t volume);

// Renderer and effect state that a level start resets, and the zone-portal
// jumps at its end.
#pragma once

#include <cstdint>

#include "render/InitAppPostProcess.h"

// Visual effects.
void DeleteEffectObjects();
// Frees the temporary emitter instances, puts burning persons out and
// switches off every instance the scene file did not make.
void FreeLevelEmitterInstances();
// Releases and deletes every entry of the sprite-batch list and empties it.
void FreeSpriteBatches();
// Live counts of particle emitters and decals := 0.
void ResetEffectLiveCounts();
void ResetModelTrails();
// The particle-instance times of the 512 instances := 0.
void ResetParticleInstanceTimes();
void ClearDecals();

// Shader path.
// Clears the per-frame flag that the world pass also clears.
void ClearShaderPathFrameFlag();
// The two values that the level load also clears := 0.
void ResetShaderPathLevelValues();

// Zone portals (FindZonePortalByName is with the portal table, world/SceneRecords.h).
#include "render/ZonePortals.h"

// Particle state that a level start resets (render/LevelStartRender.cpp).
#pragma once

// Frees the temporary emitter instances, puts burning persons out and
// switches off every instance the scene file did not make.
void FreeLevelEmitterInstances();
// Releases and deletes every entry of the sprite-batch list and empties it.
void FreeSpriteBatches();

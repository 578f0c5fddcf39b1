// Particle state that a level start resets (stand-ins until the particles
// are built; render/LevelStartRender.cpp).
#pragma once

void FreeLevelEmitterInstances();
// Releases and deletes every entry of the sprite-batch list and empties it.
void FreeSpriteBatches();
// The particle-instance times of the 512 instances := 0.
void ResetParticleInstanceTimes();

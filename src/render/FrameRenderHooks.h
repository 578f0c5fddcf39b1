// Particle services the frames call (stand-ins until the particles are
// built; render/FrameRenderHooks.cpp).
#pragma once

void DrawEmitterInstances(int glowPass);
void DrawEmitterFlares();
void UpdateParticleTable();
float RandomParticleDrift(float a, float b, float c);
// One simulation step of all live emitter instances.
void UpdateParticles();

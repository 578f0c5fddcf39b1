#include "render/FrameRenderHooks.h"

void DrawEmitterInstances(int) {}
void DrawEmitterFlares() {}
void UpdateParticleTable() {}
float RandomParticleDrift(float, float, float) { return 0.0f; }
void UpdateParticles() {}

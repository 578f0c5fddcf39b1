/*
 * Supplies a table update that does nothing and a drift of zero for any arguments.
 */
#include "render/FrameRenderHooks.h"

void UpdateParticleTable() {}
float RandomParticleDrift(float, float, float) { return 0.0f; }

// Particle services the frames call: the drawing and simulation of the
// emitter instances, and the two particle steps that are still stand-ins
// (render/FrameRenderHooks.cpp).
#pragma once

#include "render/ParticleDrawing.h"     // DrawEmitterInstances
#include "render/ParticleSimulation.h"  // UpdateParticles

void UpdateParticleTable();
float RandomParticleDrift(float a, float b, float c);

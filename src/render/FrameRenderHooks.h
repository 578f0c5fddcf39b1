// Scene-rendering, capture and visual-effect entry points the fixed-function
// frame and the one-time set-up call. Minimal homes until their subsystems
// exist: each keeps the state the frames read and draws nothing.
#pragma once

#include <cstdint>

struct LevelMap;

// Captures (SaveMovieFrame, SaveScreenshot, CaptureCubeMap).
#include "render/Capture.h"
// Scene rendering.
#include "render/MapCells.h"      // InitCellLists
#include "render/ViewFrustum.h"   // SetupFrameVisibility, BuildPortalFrustums
#include "render/GrassModelSlots.h"  // ResetGrassModelSlots
#include "render/DynamicLights.h"  // InitDynamicLights, PrepareDynamicLights, StartDynamicLightFrame
#include "render/WorldLights.h"  // UpdateLightEffects
void SetEffectMatrices();
namespace OutlinePass {
void Draw(LevelMap& map);
}
// Visual effects.
void ClearDecalKinds();
void DrawDecals();
void UpdateAnimatedLevelObjects();
#include "render/ParticleDrawing.h"  // DrawEmitterInstances
void UpdateParticleTable();
void DrawWaterSurfaces();
void DrawDistortionPass();
void BlurFixedGlow();
#include "render/FinalComposite.h"  // DrawFinalComposite
#include "render/HdrGlow.h"  // DrawHdrGlow
void AddFireLights();
float RandomParticleDrift(float a, float b, float c);
// Video.
#include "render/Video.h"
#include "render/VideoTexture.h"
// The water's two bump matrices (2 x 2 each), written by the frame clock.
extern float WaterBumpMatrices[2][4];

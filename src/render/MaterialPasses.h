// Material passes: before a material's batch is drawn the renderer picks the
// effect slot and technique for it, fills the material and object
// parameters and opens or continues the pass under the pass cache
// (render/EffectPasses.h). After its batches the caller ends the pass with
// EndEffectPass. Main thread only.
#pragma once

#include <cstdint>

#include "persons/ModelDraw.h"
#include "platform/d3dx/d3dx_math.h"

struct ModelRecord;

// The draw state the passes read besides the record's own fields (GlowBase,
// BurnClip, BoneCount, PackedLayout, MaxInfluences, Palette, DrawCentre) is
// the model's ModelPassState (persons/ModelDraw.h), set by the model drawing.

// Forgets the parallax texture and cube the map model pass bound last.
void ResetMaterialPassBindings();

// The passes. Each returns the slot the caller hands to EndEffectPass, or -1
// (no pass) when the model is not loaded or the material does not exist.
int32_t BeginMaterialPass(int32_t model, int32_t material, bool bonesAlreadySet);
int32_t BeginPerPixelMaterialPass(int32_t model, int32_t material, bool bonesAlreadySet, bool forceBones);
int32_t BeginGlassPass(int32_t model, int32_t material, bool bonesAlreadySet, bool forceBones);
int32_t BeginMapModelPass(int32_t model, int32_t material);
int32_t BeginMapModelPerPixelPass(int32_t model, int32_t material);

// The up to four nearest qualifying point lights of the world light list
// for a model at centre, as the 12 "LightParam" vectors (zero for places not
// taken). Returns the number of lights chosen.
int ChooseMaterialLights(const float centre[3], D3DXVECTOR4 out[12]);

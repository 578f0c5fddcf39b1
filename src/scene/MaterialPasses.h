// Material passes: before a material's batch is drawn the renderer picks the
// effect slot and technique for it, fills the material and object
// parameters and opens or continues the pass under the pass cache
// (effects/EffectPasses.h). After its batches the caller ends the pass with
// EndEffectPass. Main thread only.
#pragma once

#include <cstdint>

#include "persons/models/ModelDraw.h"
#include "base/winapi/d3dx_math.h"

struct ModelRecord;
struct IDirect3DVertexShader9;

// The draw state the passes read besides the record's own fields (GlowBase,
// BurnClip, BoneCount, PackedLayout, MaxInfluences, Palette, DrawCentre) is
// the model's ModelPassState (persons/models/ModelDraw.h), set by the model drawing.

// Forgets the parallax texture and cube the map model pass bound last.
void ResetMaterialPassBindings();

// The passes. Each returns the slot the caller hands to EndEffectPass, or -1
// (no pass) when the model is not loaded or the material does not exist.
int32_t BeginMaterialPass(int32_t model, int32_t material, bool bonesAlreadySet);
int32_t BeginPerPixelMaterialPass(int32_t model, int32_t material, bool bonesAlreadySet, bool forceBones);
int32_t BeginGlassPass(int32_t model, int32_t material, bool bonesAlreadySet, bool forceBones);
int32_t BeginMapModelPass(int32_t model, int32_t material);
int32_t BeginMapModelPerPixelPass(int32_t model, int32_t material);

// The vertex-shader blend path of a model drawn outside the effects (a
// model blended towards a second model of the same vertex count, stream 1):
// tweening in the device when it can tween and VertexTweening is on; else
// the model shader set's vertex shader with its constants (c0-c3 the
// transposed world-view-projection, c5 the ambient colour, c9 the eye in
// model space, c10 (0, 1, 0.5, 0.5), c11 the tween factor). Returns false,
// setting nothing, when the second stream is not used and the pixel shader
// level is below 20, or a stream, shader or declaration is missing.
bool SetModelVertexShader(int32_t model, bool secondStream);
// Device tweening for the blend path (a setting; off by default).
extern uint8_t VertexTweening;
// The model shader set: entry 0 draws one stream, entry 7 two.
constexpr int kModelShaderSetSize = 8;
extern IDirect3DVertexShader9* ModelShaderSet[kModelShaderSetSize];

// The up to four nearest qualifying point lights of the world light list
// for a model at centre, as the 12 "LightParam" vectors (zero for places not
// taken). Returns the number of lights chosen.
int ChooseMaterialLights(const float centre[3], D3DXVECTOR4 out[12]);

// Material-by-material drawing of a loaded model on the shader path, and the
// tangent frame of a triangle for normal mapping.
//
// Each material of a model is one indexed draw with its own index buffer,
// blend mode, alpha reference, cull mode and textures; the material passes
// (scene/MaterialPasses.h) pick the effect. The model's vertex stream is set
// once per call: the static buffer for rigid models, the model's
// shader-skinning buffer while the vertex shader skins it, else the shared
// software-skinning buffer that the model drawing filled. Main thread only.
#pragma once

#include <cstdint>

#include "base/math/MathUtilTangent.h"
#include "persons/models/ModelSkinning.h"  // ModelVertexLayout

struct IDirect3DDevice9;
struct IDirect3DVertexDeclaration9;

// Draws the model's materials through BeginMaterialPass; while the model's
// Ghost flag is set only its opaque materials, with reversed culling.
// Returns whether anything was drawn.
bool DrawLevelMesh(int32_t model);
// The blended materials (or in deferred mode the opaque ones) through
// BeginPerPixelMaterialPass. Returns whether anything was drawn.
bool DrawLevelMeshBlended(int32_t model);
// The blended materials through the transparency effect (effects set, slot 0
// or 2 with its reflection cube).
void DrawLevelMeshTransparent(int32_t model);

struct ModelRecord;
// The cull state of a material's cull byte: 0 none, 1 clockwise (counter-
// clockwise when reversed: a mirror view or the ghost pass), 2 the opposite;
// other values leave the state.
void SetMaterialCull(IDirect3DDevice9* device, uint8_t cull, bool reversed);
// The blend states of a material's blend mode: 1 alpha test at alphaRef
// (greater-or-equal), 2 alpha blending, 3 additive, both without depth
// writes; other modes leave the states.
void SetMaterialBlend(IDirect3DDevice9* device, uint8_t blendMode, uint8_t alphaRef);
// Binds the material's texture on stage 0: the mip-level test texture while
// "drawmipmap" is on, a video texture advanced one step, or the model
// texture (frame TextureFrame of an animated one, which is then reset to 0).
void BindMaterialTexture(ModelRecord& model, int32_t material);

// The vertex declarations of the model streams, made on first use for the
// current device.
IDirect3DVertexDeclaration9* ModelVertexDeclaration(ModelVertexLayout layout);
// Forgets the declarations (after the device they belong to is gone).
void ForgetModelVertexDeclarations();

// Binds the model's vertex stream the way the mesh drawing does (static,
// shader-skinning or shared software-skinning buffer); false when the
// buffer is missing.
bool SetModelStreams(int32_t model);

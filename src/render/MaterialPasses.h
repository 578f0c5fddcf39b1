// Material passes: before a material's batch is drawn the renderer picks the
// effect slot and technique for it, fills the material and object
// parameters and opens or continues the pass under the pass cache
// (render/EffectPasses.h). After its batches the caller ends the pass with
// EndEffectPass. Main thread only.
#pragma once

#include <cstdint>

#include "platform/d3dx/d3dx_math.h"

struct ModelRecord;

// The material fields the passes use, named, from the model's material row
// (the stored record fields the reader keeps) and its texture entry.
struct MaterialPassRow {
  int32_t DiffuseTexture = -1;
  uint8_t AlphaSelfIllum = 0;
  float ScrollOffsetU = 0, ScrollOffsetV = 0;
  float BumpScale = 0;
  int32_t ReflectionCube = -1;
  uint8_t HasReflectionCube = 0;
  uint32_t GlowPercent = 0;
  uint8_t Parallax = 0;
  int32_t ParallaxTexture = -1;
  uint8_t BlendMode = 0;
  uint8_t AlphaRef = 0;
  uint8_t CullMode = 0;
  uint8_t Burnable = 0;
  uint8_t SpecularAlpha = 255;
  uint8_t SpecularMode = 0;
  uint32_t ParallaxHiColor = 0xFFFFFFFFu;  // 0xAARRGGBB
  uint32_t ParallaxLoColor = 0xFFA5A5A5u;
  uint8_t BackLight = 255;
  bool HasCube() const { return HasReflectionCube && ReflectionCube != -1; }
};
// The row of a model's material; false when the material does not exist.
bool ReadMaterialPassRow(const ModelRecord& model, int32_t material, MaterialPassRow* row);

// The draw state of a model that the passes read besides the record's own
// fields (GlowBase, BurnClip, BoneCount, PackedLayout, MaxInfluences,
// Palette, DrawCentre): set by the model drawing before its batches.
struct ModelPassState {
  D3DXMATRIX ModelWorld;
  uint8_t VsSkinning = 0;
  const D3DXMATRIX* SkinMatrixArray = nullptr;  // one per bone (BoneCount)
  uint8_t OutlineFlag = 0;
  float GlowExtra = 0;
  uint8_t SelfIllumOn = 0;
  uint8_t SelfIllumLevel = 0;
  float SpecBoost = 0;
  uint8_t AmbientMode = 0;
  uint8_t NoSpecular = 0;
  uint8_t NoSelfIllumVariant = 0;
  uint8_t ShadowReceiver = 0;
  ModelPassState();
};
// Per model table index; minimal home until the model drawing keeps it.
ModelPassState& ModelPassStateOf(int32_t model);
void ResetModelPassStates();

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

// The eight effect sets: tables of effect slots with their parameter and
// technique handles looked up once by name, the effect loader with its
// compiled-effect cache, and the console command "reloadfx".
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3dx/d3dx_effect.h"

constexpr int kEffectSlots = 128;
constexpr int kEffectHandles = 256;
// Technique handles start at this index in every set but the decal set.
constexpr int kTechniqueHandleBase = 80;

struct EffectSet {
  ID3DXEffect* effects[kEffectSlots] = {};          // null: not loaded
  D3DXHANDLE handles[kEffectSlots][kEffectHandles] = {};  // row i belongs to slot i
};

extern EffectSet HdrEffectSet;       // "pshaders/hdr.psh"
extern EffectSet DeferredEffectSet;  // "pshaders/deffered.psh"
extern EffectSet DecalEffectSet;     // "pshaders/decals.psh"
extern EffectSet DofEffectSet;       // "pshaders/dof.psh"
extern EffectSet WaterEffectSet;     // "pshaders/water.psh"
extern EffectSet PostEffectSet;      // "pshaders/postprocess.psh"
extern EffectSet MiscEffectSet;      // "pshaders/effects.psh"
extern EffectSet SceneEffectSet;     // "pshaders/shdrs.psh"

// The 12 (kx, ky) blur taps; set as (kx / W, ky / H, 0, 0) with W and H the
// post-processing target size.
extern const float BlurTapOffsets[12][2];

// The cache file of a variant: the source path without its last four
// characters, then "_%8.8x_%d_.fxc" with the variant word and number.
std::string EffectCacheName(const std::string& sourcePath, uint32_t variantWord, int variantNumber);

// Creates one effect into *slot (null when neither the source nor the cache
// gives one). defines: null-terminated list of names, each defined as "1"
// (null for none). The cache beside the source is used when it is strictly
// newer than the source or the source is absent; otherwise the source is
// compiled and the cache rewritten.
void LoadEffectCached(IDirect3DDevice9* device, const char* sourcePath, const char* const* defines,
                      ID3DXEffect** slot, int variantNumber, uint32_t variantWord);
// A test hook run after each effect compiled from its source has been
// written to its cache (null: none).
void SetEffectCompiledHook(void (*hook)(const char* sourcePath, int variantNumber));

// All eight sets in their order (run once by the pixel-shader list).
void LoadEffectSets();
// One set each, handles included (also run by ReloadEffects).
void LoadSceneEffects();
void LoadPostEffects();
void LoadMiscEffects();
void LoadDecalEffects();

// Releases every effect of the set's slots and clears slots and handles.
void ClearEffectSet(EffectSet& set);
// Looks up the names of a slot's row: parameters and techniques, each given
// with its index; unknown names stay null. No effect: nothing.
struct EffectHandleName {
  int index;
  const char* name;
};
void FillEffectParameters(EffectSet& set, int slot, const EffectHandleName* names, int count);
void FillEffectTechniques(EffectSet& set, int slot, const EffectHandleName* names, int count);
// The parameter layout shared by the scene and deferred sets (indices 0 to 55).
void FillSharedSceneParameters(EffectSet& set, int slot);

// "reloadfx": releases and reloads the scene, post-processing, misc and decal sets.
float ReloadEffects(const char* name, const std::string& argument);

// The scene's effect passes: the one-entry pass cache every material pass
// shares (consecutive draws with the same effect slot and technique keep one
// pass open and upload only changed parameters), the end of a pass, the water
// pass, the per-frame shader constants and the decal pass.
//
// The slot arrays are the scene set ("pshaders/shdrs.psh") and the effects
// set ("pshaders/effects.psh") of device/EffectSets.h; the handle indices
// below index their handle rows. Main thread only.
#pragma once

#include <cstdint>

#include "platform/d3dx/d3dx_effect.h"

struct EffectSet;
struct IDirect3DBaseTexture9;

// Handle indices of the scene set used by the passes.
enum SceneHandle {
  kHWorldViewProj = 0, kHViewProj = 5, kHWorld = 6, kHEyeVector = 12, kHAmbient = 15, kHWorldView2 = 33,
  kHBoneMat = 46, kHSpecAlphaBumpParam = 48, kHTexDuDv = 49, kHGlowParamTwoSided = 51,
  kHParallaxHiColor = 52, kHParallaxLoColor = 53, kHBurnClipValueBackLightOffset = 55, kHLightParam = 56,
  kHClipPlane0 = 58,
};
// Handle indices of the effects set used by the glass pass.
enum FxHandle { kFxWorldViewProj = 0, kFxWorld = 10, kFxBoneMat = 40, kFxGlassBumpReflect = 101 };

// The open pass: slot and technique index, -1 when none is open. The open
// array says which slot array the slot belongs to (0 scene, 1 effects set,
// 2 deferred set)
// so that a pass is always ended on the effect that began it.
struct EffectPassCache {
  int32_t slot = -1;
  int32_t technique = -1;
  int32_t array = 0;
};
extern EffectPassCache PassCache;

// What the passes read of the frame: owned by the frame and the device layer.
// The main-pass flag (MainPassFlag, 0 while the mirror pass is drawn) picks
// the view and the clip-plane twins.
struct ScenePassState {
  D3DXMATRIX view;       // the current view
  D3DXMATRIX mainView;   // the main view saved by the mirror pass
  D3DXMATRIX projection;
  D3DXMATRIX world;      // the current world matrix of the transform block
  D3DXVECTOR3 eye{0, 0, 0};
  float farDistance = 1.0f;
  uint32_t ambient = 0;  // 0xAARRGGBB
  D3DXVECTOR4 clipPlane{0, 0, 0, 0};
  uint8_t shaderLighting = 1;
  uint8_t shaderSkinning = 1;
  IDirect3DBaseTexture9* shadowTextures[2] = {nullptr, nullptr};
  ScenePassState();
  // The view every pass uses: the saved main view inside the mirror pass.
  const D3DXMATRIX& PassView() const;
};
extern ScenePassState PassState;

// Effect calls the passes made (the frame's statistics; tests read them).
struct EffectPassCounts {
  uint32_t begins = 0, ends = 0, commits = 0, parameterSets = 0, skippedNoEffect = 0;
};
extern EffectPassCounts PassCounts;

// Ends the pass and the technique of the open effect (EndPass, End) and
// clears the cache. slot: the slot the Begin call returned. Returns End's
// result (D3D_OK when nothing was open).
HRESULT EndEffectPass(int32_t slot);

// The water effect's pass ("Water1"); leaves the pass cache alone.
void BeginWaterPass();
void EndWaterPass();

// Per drawn view: frame constants of every loaded scene slot.
void SetFrameShaderConstants();
// The pass state takes the view and projection the frame set on the device
// (the main view too in the main pass) and the camera's eye.
void SyncPassViewFromDevice();
// The map pass's effect matrices: the view as above, the identity world,
// and the frame constants to every loaded scene slot.
void SetEffectMatrices();

// A decal batch's pass on the scene set; returns the slot (stores nothing in
// the cache).
int32_t BeginDecalPass(bool hasNormalMap, bool hasParallaxMap, bool hasCubeMap, bool alphaPass);

// The slot actually used for a requested scene slot: the requested one when
// it holds an effect, else the nearest loaded variant (shadow-receiving and
// cube-map variants fall back to their base, the parallax and self-lit
// variants to the plain or self-lit slot).
int32_t ResolveSceneSlot(int32_t slot);

// One pass begun or continued under the cache: Open() decides, the Set
// calls set unconditionally on a fresh pass and compare-and-set while the
// pass continues, Finish() commits or begins.
class CachedPass {
 public:
  // array 0: scene set, 1: effects set, 2: deferred set. Ends another open
  // pass first.
  CachedPass(int32_t array, int32_t slot, int32_t technique);
  bool continuing() const { return continuing_; }
  ID3DXEffect* effect() const { return effect_; }
  D3DXHANDLE Handle(int index) const;
  void SetVector(int index, const D3DXVECTOR4& v);
  void SetMatrix(int index, const D3DXMATRIX& m);
  // Always sent, never compared: the light vectors (no commit on their own)
  // and the bone matrices (a commit follows).
  void SetVectorArray(int index, const D3DXVECTOR4* v, unsigned count);
  void SetMatrixArray(int index, const D3DXMATRIX* m, unsigned count);
  // World and WorldViewProj together; while continuing only when the world
  // matrix differs from the effect's.
  void SetWorld(int worldIndex, int wvpIndex, const D3DXMATRIX& world, const D3DXMATRIX& viewProj);
  void Finish();

 private:
  // While continuing: true when the effect already holds the value (compared
  // bytewise); a difference marks the pass changed.
  bool Unchanged(D3DXHANDLE h, const void* value, unsigned bytes);
  EffectSet* set_;
  ID3DXEffect* effect_;
  int32_t slot_;
  int32_t technique_;
  bool continuing_;
  bool changed_ = false;
};

/*
 * Opens, continues and ends effect passes so that consecutive draws with the same array, slot and
 * technique share one open pass. A CachedPass compares its request with PassCache, closes a
 * different open pass, takes parameters through its setters and commits or begins in Finish;
 * EndEffectPass closes what is left open. BeginDecalPass works on the same cache, while the water
 * pass bypasses it. PassState holds the matrices, eye and ambient, which must be current before
 * SetFrameShaderConstants sends them to the scene effects.
 */
#include "effects/EffectPasses.h"

#include <cstring>

#include "device/EffectSets.h"
#include "device/CameraState.h"
#include "effects/VisualEffects.h"
#include "device/TextureTables.h"
#include "device/CameraState.h"
#include "device/DeviceObjects.h"
#include "device/RenderDevice.h"

EffectPassCache PassCache;
ScenePassState PassState;
EffectPassCounts PassCounts;

ScenePassState::ScenePassState() {
  D3DXMatrixIdentity(&view);
  D3DXMatrixIdentity(&mainView);
  D3DXMatrixIdentity(&projection);
  D3DXMatrixIdentity(&world);
}

const D3DXMATRIX& ScenePassState::PassView() const { return MainPassFlag ? view : mainView; }

namespace {
EffectSet& SetOf(int32_t array) {
  if (array == 1) return MiscEffectSet;
  if (array == 2) return DeferredEffectSet;
  return SceneEffectSet;
}

ID3DXEffect* EffectAt(EffectSet& set, int32_t slot) {
  return slot >= 0 && slot < kEffectSlots ? set.effects[slot] : nullptr;
}

// A slot without an effect ends quietly with D3D_OK, because a CachedPass records its slot in the
// cache even when it has no effect to begin.
HRESULT EndOn(int32_t array, int32_t slot) {
  ID3DXEffect* e = EffectAt(SetOf(array), slot);
  if (!e) return D3D_OK;
  e->EndPass();
  ++PassCounts.ends;
  return e->End();
}
}  // namespace

HRESULT EndEffectPass(int32_t slot) {
  // The pass is ended on the array that began it: a glass pass ended here
  // ends on the effects set, not on the scene slot of the same number.
  const int32_t array = PassCache.slot == -1 ? 0 : PassCache.array;
  const bool open = PassCache.slot != -1;
  // Both values above must be read before this reset, which puts slot back to -1 and array to 0.
  PassCache = EffectPassCache();
  if (!open) return D3D_OK;
  return EndOn(array, slot);
}

// Example: slot 25 falls back to 9, and with 9 missing too to 2, or else 0. Slot 13 keeps its clip
// plane and goes to 12, or else 10. The slot returned may itself hold no effect, so callers still
// test for null.
int32_t ResolveSceneSlot(int32_t slot) {
  if (slot < 0 || slot >= kEffectSlots) return 0;
  if (SceneEffectSet.effects[slot]) return slot;
  int32_t s = slot;
  if (s >= 50) s -= 50;
  if (s >= 16 && s < 26 && !SceneEffectSet.effects[s]) s -= 16;
  if (SceneEffectSet.effects[s]) return s;
  // Slots 10..19 are the clip-plane twins; anything else unknown goes plain.
  const int32_t clip = s >= 10 && s < 20 ? 10 : 0;
  const int32_t base = s < 20 ? s - clip : 0;
  // Self-lit variants (3, 9) keep their self-illumination, the others go plain.
  const int32_t fallback = (base == 3 || base == 9) ? 2 : 0;
  if (SceneEffectSet.effects[clip + fallback]) return clip + fallback;
  return clip;
}

// The cache is marked open here, but the pass itself begins in Finish. A fresh CachedPass has to
// reach Finish before the next one is made or EndEffectPass is called; otherwise EndPass would run
// without its BeginPass.
CachedPass::CachedPass(int32_t array, int32_t slot, int32_t technique)
    : set_(&SetOf(array)), effect_(EffectAt(*set_, slot)), slot_(slot), technique_(technique) {
  continuing_ = PassCache.slot == slot && PassCache.technique == technique && PassCache.array == array;
  if (continuing_) return;
  if (PassCache.slot != -1) {
    EndOn(PassCache.array, PassCache.slot);
    PassCache = EffectPassCache();
  }
  PassCache.slot = slot;
  PassCache.technique = technique;
  PassCache.array = array;
  if (!effect_) ++PassCounts.skippedNoEffect;
}

D3DXHANDLE CachedPass::Handle(int index) const {
  return index >= 0 && index < kEffectHandles ? set_->handles[slot_][index] : nullptr;
}

// On a fresh pass the answer is false at once, so the value is sent without marking a change. A
// failed read or a value over 64 bytes counts as different.
bool CachedPass::Unchanged(D3DXHANDLE h, const void* value, unsigned bytes) {
  if (!continuing_) return false;
  alignas(16) unsigned char old[sizeof(D3DXMATRIX)];
  if (bytes <= sizeof old && SUCCEEDED(effect_->GetValue(h, old, bytes)) && std::memcmp(old, value, bytes) == 0)
    return true;
  changed_ = true;
  return false;
}

void CachedPass::SetVector(int index, const D3DXVECTOR4& v) {
  D3DXHANDLE h = Handle(index);
  if (!effect_ || !h || Unchanged(h, &v, sizeof v)) return;
  effect_->SetVector(h, &v);
  ++PassCounts.parameterSets;
}

void CachedPass::SetMatrix(int index, const D3DXMATRIX& m) {
  D3DXHANDLE h = Handle(index);
  if (!effect_ || !h || Unchanged(h, &m, sizeof m)) return;
  effect_->SetMatrix(h, &m);
  ++PassCounts.parameterSets;
}

void CachedPass::SetVectorArray(int index, const D3DXVECTOR4* v, unsigned count) {
  D3DXHANDLE h = Handle(index);
  if (!effect_ || !h) return;
  // The light vectors go on every call; alone they do not call for a commit
  // (equal materials of one model share the same lights).
  effect_->SetVectorArray(h, v, count);
  ++PassCounts.parameterSets;
}

void CachedPass::SetMatrixArray(int index, const D3DXMATRIX* m, unsigned count) {
  D3DXHANDLE h = Handle(index);
  if (!effect_ || !h || count == 0) return;
  effect_->SetMatrixArray(h, m, count);
  ++PassCounts.parameterSets;
  if (continuing_) changed_ = true;
}

// viewProj is not compared: view and projection have to stay the same while a pass continues,
// since a new product is sent only with a different world matrix. Without a world handle the
// product is sent every time.
void CachedPass::SetWorld(int worldIndex, int wvpIndex, const D3DXMATRIX& world, const D3DXMATRIX& viewProj) {
  D3DXHANDLE hw = Handle(worldIndex);
  if (!effect_ || (hw && Unchanged(hw, &world, sizeof world))) return;
  const D3DXMATRIX wvp = world * viewProj;
  if (hw) effect_->SetMatrix(hw, &world);
  if (D3DXHANDLE h = Handle(wvpIndex)) effect_->SetMatrix(h, &wvp);
  PassCounts.parameterSets += 2;
  if (continuing_) changed_ = true;
}

// A continuing pass has already begun, so changed parameters need CommitChanges to reach the
// device. A fresh one gets them from BeginPass; the flag 1 is D3DXFX_DONOTSAVESTATE, so End does
// not restore device states.
void CachedPass::Finish() {
  if (!effect_) return;
  if (continuing_) {
    if (changed_) {
      effect_->CommitChanges();
      ++PassCounts.commits;
    }
    return;
  }
  effect_->SetTechnique(Handle(technique_));
  UINT passes = 0;
  effect_->Begin(&passes, 1);
  effect_->BeginPass(0);
  ++PassCounts.begins;
}

void BeginWaterPass() {
  ID3DXEffect* e = WaterEffectSet.effects[0];
  if (!e) return;
  const D3DXMATRIX wvp = PassState.world * PassState.PassView() * PassState.projection;
  e->SetMatrix("World", &PassState.world);
  e->SetValue("From", &PassState.eye, sizeof(float) * 3);
  e->SetMatrix("WorldViewProj", &wvp);
  e->SetTechnique("Water1");
  UINT passes = 0;
  e->Begin(&passes, 1);
  e->BeginPass(0);
}

void EndWaterPass() {
  ID3DXEffect* e = WaterEffectSet.effects[0];
  if (!e) return;
  e->EndPass();
  e->End();
}

void SetFrameShaderConstants() {
  const D3DXMATRIX worldView = PassState.world * PassState.PassView();
  const D3DXMATRIX wvp = worldView * PassState.projection;
  // w carries the inverse far distance: 500 gives 0.002, and 0 gives 0 instead of a division by
  // zero.
  const D3DXVECTOR4 eye(PassState.eye.x, PassState.eye.y, PassState.eye.z,
                        PassState.farDistance != 0.0f ? 1.0f / PassState.farDistance : 0.0f);
  // 0x00804020 becomes about (0.502, 0.251, 0.125), with alpha fixed at 1.
  const uint32_t a = PassState.ambient;
  const D3DXVECTOR4 ambient(((a >> 16) & 255) / 255.0f, ((a >> 8) & 255) / 255.0f, (a & 255) / 255.0f, 1.0f);
  for (int slot = 0; slot < kEffectSlots; ++slot) {
    ID3DXEffect* e = SceneEffectSet.effects[slot];
    if (!e) continue;
    const D3DXHANDLE* h = SceneEffectSet.handles[slot];
    e->SetMatrix(h[kHWorldView2], &worldView);
    e->SetMatrix(h[kHWorldViewProj], &wvp);
    e->SetVector(h[kHEyeVector], &eye);
    e->SetVector(h[kHAmbient], &ambient);
  }
}

void SyncPassViewFromDevice() {
  if (IDirect3DDevice9* d = RenderDevice.device) {
    D3DMATRIX view, projection;
    if (d->GetTransform(D3DTS_VIEW, &view) == D3D_OK) {
      PassState.view = D3DXMATRIX(&view._11);
      // mainView is left alone in the mirror pass, where PassView hands it out as the saved main
      // view.
      if (MainPassFlag) PassState.mainView = PassState.view;
    }
    if (d->GetTransform(D3DTS_PROJECTION, &projection) == D3D_OK) PassState.projection = D3DXMATRIX(&projection._11);
  }
  PassState.eye = D3DXVECTOR3(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]);
}

void SetEffectMatrices() {
  // The map pass draws in world coordinates.
  SyncPassViewFromDevice();
  D3DXMatrixIdentity(&PassState.world);
  SetFrameShaderConstants();
}

int32_t BeginDecalPass(bool hasNormalMap, bool hasParallaxMap, bool hasCubeMap, bool alphaPass) {
  // At most one effect pass is open: end a material pass still open.
  if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
  // Parallax with a cube map asks for 8 + 16 = 24, which falls back to 8 and then to the plain
  // slot 0 when those are not loaded.
  int32_t slot = (hasParallaxMap ? 8 : 2) + (hasCubeMap ? 16 : 0);
  slot = ResolveSceneSlot(slot);
  ID3DXEffect* e = SceneEffectSet.effects[slot];
  if (!e) {
    // PassCache stays closed here, so the caller's EndEffectPass returns D3D_OK without touching
    // an effect.
    ++PassCounts.skippedNoEffect;
    return slot;
  }
  const D3DXHANDLE* h = SceneEffectSet.handles[slot];
  const D3DXVECTOR4 zero(0, 0, 0, 0);
  const D3DXVECTOR4 specular((hasNormalMap ? 255 : 0) / 256.0f, 0, 1.0f / 255.0f, -0.025f);
  const D3DXVECTOR4 burn(0, 0, 1, 0);
  // No world matrix takes part: decal vertices are expected in world coordinates.
  const D3DXMATRIX viewProj = PassState.mainView * PassState.projection;
  e->SetVector(h[kHTexDuDv], &zero);
  e->SetVector(h[kHSpecAlphaBumpParam], &specular);
  e->SetMatrix(h[kHWorldViewProj], &viewProj);
  e->SetVector(h[kHGlowParamTwoSided], &zero);
  e->SetVector(h[kHBurnClipValueBackLightOffset], &burn);
  const int technique = alphaPass ? (hasNormalMap ? 143 : 144) : (hasNormalMap ? 139 : 140);
  e->SetTechnique(h[technique]);
  e->CommitChanges();
  UINT passes = 0;
  e->Begin(&passes, 1);
  e->BeginPass(0);
  ++PassCounts.begins;
  // The caller ends the decal with EndEffectPass: mark the pass open on the
  // scene set so that it is ended, with a technique no material pass matches.
  PassCache.slot = slot;
  PassCache.technique = -2;
  PassCache.array = 0;
  return slot;
}

/*
 * Opens effect passes for placed map models and sets their parameters, noting each request in
 * MapModelPassCalls. The note is made before any early return, so the list also holds requests
 * that found no effect or technique. The functions share the pass state in PassCache: a vector
 * reaches the effect only while a pass of array 0 is open, so the technique has to be begun first.
 * The render-to-texture instances are also walked from here.
 */
#include <cstring>

#include "effects/EffectPasses.h"
#include "device/EffectSets.h"
#include "scene/ModelMesh.h"
#include "scene/SceneRender.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"

RecordedCalls<MapModelPassCall> MapModelPassCalls;

namespace {

constexpr int kFurParam = 57;                // "FurParam" of the scene set
constexpr int kDepthTechnique = 94;          // "ShadowMapDrawAti" of the deferred set
constexpr int kDepthAlphaTechnique = 96;     // "ShadowMapDrawAtiAlpha"
constexpr int32_t kDeferredArray = 2;

void Record(MapModelPassCall::Kind kind, int32_t model, int32_t material, const D3DXVECTOR4& v = D3DXVECTOR4(0, 0, 0, 0)) {
  MapModelPassCalls.Add({kind, model, material, v});
}

// The handle index of a named technique in a slot's row, or -1.
int32_t TechniqueIndex(const EffectSet& set, int32_t slot, const char* name) {
  ID3DXEffect* effect = set.effects[slot];
  if (!effect || !name) return -1;
  const D3DXHANDLE wanted = effect->GetTechniqueByName(name);
  if (!wanted) return -1;
  // Techniques are found by comparing handles, so a name the effect knows but the slot's row does
  // not hold still gives -1.
  for (int32_t i = kTechniqueHandleBase; i < kEffectHandles; ++i)
    if (set.handles[slot][i] == wanted) return i;
  return -1;
}

}  // namespace

void BeginSceneEffectTechnique(const char* technique) {
  Record(MapModelPassCall::kTechnique, -1, -1);
  // Stays in the slot of an open scene pass; with no pass open, or one of another array, slot 0 is
  // used.
  const int32_t slot = PassCache.slot != -1 && PassCache.array == 0 ? PassCache.slot : 0;
  const int32_t index = TechniqueIndex(SceneEffectSet, slot, technique);
  if (index < 0) return;
  CachedPass pass(0, slot, index);
  pass.Finish();
}

void SetSceneEffectVector(const D3DXVECTOR4& value) {
  Record(MapModelPassCall::kVector, -1, -1, value);
  if (PassCache.slot == -1 || PassCache.array != 0) return;
  ID3DXEffect* effect = SceneEffectSet.effects[PassCache.slot];
  const D3DXHANDLE h = SceneEffectSet.handles[PassCache.slot][kFurParam];
  if (!effect || !h) return;
  effect->SetVector(h, &value);
  // Inside an active pass a changed parameter reaches the device only after CommitChanges.
  effect->CommitChanges();
}

void BeginDepthTechnique(bool alphaTested, float alphaReference) {
  // The record keeps the alpha test flag in the model field and the reference in x, while the
  // effect takes the reference in z.
  Record(MapModelPassCall::kDepth, alphaTested ? 1 : 0, -1, D3DXVECTOR4(alphaReference, 0, 0, 0));
  CachedPass pass(kDeferredArray, 0, alphaTested ? kDepthAlphaTechnique : kDepthTechnique);
  if (alphaTested) pass.SetVector(kHSpecAlphaBumpParam, D3DXVECTOR4(0, 0, alphaReference, 0));
  pass.Finish();
}

// An unknown number gives null; DrawMapModelInstance then keeps the declaration already set.
IDirect3DVertexDeclaration9* MapModelDeclaration(int which) {
  switch (which) {
    case 0: return ModelVertexDeclaration(kLayoutShaderSkin);
    case 1: return ModelVertexDeclaration(kLayoutStaticPackedColour);
    case 2: return ModelVertexDeclaration(kLayoutStaticColour);
    default: return nullptr;
  }
}

namespace OutlinePass {
void Draw(LevelMap& map) {
  // Visibility is not asked here, and DrawMapModelsToTexture itself returns for models not marked
  // for render to texture.
  for (MapModelInstance& m : map.mapModels)
    if (m.stored.enabled && !m.stored.noModel) DrawMapModelsToTexture(m);
}
}  // namespace OutlinePass

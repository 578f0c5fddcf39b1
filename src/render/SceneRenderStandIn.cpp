/*
 * Answers the scene-effect calls without drawing: technique, vector and depth requests are
 * appended to MapModelPassCalls in call order, and the remaining functions do nothing or return
 * null. Technique names are not kept.
 */
#include "render/SceneRender.h"

RecordedCalls<MapModelPassCall> MapModelPassCalls;

namespace {
void Record(MapModelPassCall::Kind kind, int32_t model, int32_t material, const D3DXVECTOR4& v = D3DXVECTOR4(0, 0, 0, 0)) {
  MapModelPassCalls.Add({kind, model, material, v});
}
}  // namespace

void BeginSceneEffectTechnique(const char*) {
  Record(MapModelPassCall::kTechnique, -1, -1);
}

void SetSceneEffectVector(const D3DXVECTOR4& value) { Record(MapModelPassCall::kVector, -1, -1, value); }

void BeginDepthTechnique(bool alphaTested, float alphaReference) {
  // The model field carries the alpha-test switch here (1 or 0), and the reference travels in the
  // vector's x.
  Record(MapModelPassCall::kDepth, alphaTested ? 1 : 0, -1, D3DXVECTOR4(alphaReference, 0, 0, 0));
}

void SetParallaxSwitch(bool) {}

IDirect3DVertexDeclaration9* MapModelDeclaration(int) { return nullptr; }


void SetEffectMatrices() {}
namespace OutlinePass {
void Draw(LevelMap&) {}
}  // namespace OutlinePass

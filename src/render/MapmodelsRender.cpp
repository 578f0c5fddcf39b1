#include "render/MapmodelsRender.h"


uint8_t FurPassFlag = 0;
uint8_t DepthPassMode = 0;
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
  Record(MapModelPassCall::kDepth, alphaTested ? 1 : 0, -1, D3DXVECTOR4(alphaReference, 0, 0, 0));
}

void SetParallaxSwitch(bool) {}

IDirect3DVertexDeclaration9* MapModelDeclaration(int) { return nullptr; }

std::vector<EmitterMove> EmitterMoves;

void MoveEmitterBy(int32_t emitter, const float step[3]) {
  if (emitter < 0 || emitter >= 4096) return;
  EmitterMoves.push_back({emitter, {step[0], step[1], step[2]}});
}

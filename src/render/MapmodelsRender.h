// Scene-renderer services the placed map models call: the pass flags of the
// world drawing and the fur and depth techniques. Minimal homes until the
// scene renderer owns them: the techniques record what they were asked so
// that the drawing can be checked. The material passes are
// render/MaterialPasses.h; culling uses the frame's ViewFrustum and the cell
// marks of render/MapCells.h.
#pragma once

#include <cstdint>
#include <vector>

#include "core/RecordedCalls.h"

#include "platform/d3dx/d3dx_math.h"

struct IDirect3DVertexDeclaration9;

// Set while the world drawing draws the fur layers (second placed-model pass).
extern uint8_t FurPassFlag;
// Set while the rain occlusion depth map is drawn: models draw depth only.
extern uint8_t DepthPassMode;
// Begins a named technique of the current scene effect (slot 0 when none).
void BeginSceneEffectTechnique(const char* technique);
// The effect's vector parameter of the fur layers.
void SetSceneEffectVector(const D3DXVECTOR4& value);
// The depth-only techniques: plain, or alpha-tested with the reference (0..1).
void BeginDepthTechnique(bool alphaTested, float alphaReference);
// The parallax switch of the material passes.
void SetParallaxSwitch(bool on);

// What the passes above were asked, in order (bounded; taken by tests).
struct MapModelPassCall {
  enum Kind { kTechnique, kVector, kDepth } kind;
  int32_t model;
  int32_t material;
  D3DXVECTOR4 vector;
};
extern RecordedCalls<MapModelPassCall> MapModelPassCalls;

// Vertex declarations of the model streams: 0 skinned, 1 bump-mapped with a
// colour stream, 2 plain with a colour stream (null: not made yet).
IDirect3DVertexDeclaration9* MapModelDeclaration(int which);

// Moves a particle emitter, its position and both corners of its box, by
// step (the visual effects' emitter table; minimal: recorded per emitter).
void MoveEmitterBy(int32_t emitter, const float step[3]);
struct EmitterMove {
  int32_t emitter;
  float step[3];
};
extern std::vector<EmitterMove> EmitterMoves;

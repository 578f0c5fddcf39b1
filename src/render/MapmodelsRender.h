// Scene-renderer services the placed map models call: the pass flags of the
// world drawing, the fur and depth techniques, the view frustum and the
// per-frame cell visibility. Minimal homes until the scene renderer owns
// them: the techniques record what they were asked so that the drawing can
// be checked; the frustum is the six planes of the current view (none:
// everything is in view). The material passes are render/MaterialPasses.h.
#pragma once

#include <cstdint>
#include <vector>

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

// What the passes above were asked, in order (cleared by tests).
struct MapModelPassCall {
  enum Kind { kTechnique, kVector, kDepth } kind;
  int32_t model;
  int32_t material;
  D3DXVECTOR4 vector;
};
extern std::vector<MapModelPassCall> MapModelPassCalls;

// Vertex declarations of the model streams: 0 skinned, 1 bump-mapped with a
// colour stream, 2 plain with a colour stream (null: not made yet).
IDirect3DVertexDeclaration9* MapModelDeclaration(int which);

// The view frustum of the current view: inner sides positive. No planes:
// every box is in view.
struct SceneViewFrustum {
  int planeCount = 0;
  D3DXPLANE planes[6];
};
extern SceneViewFrustum CurrentViewFrustum;
// The six planes of a view-projection matrix (row vectors).
void SetSceneViewFrustum(const D3DXMATRIX& viewProjection);
void ClearSceneViewFrustum();
// True unless the box lies wholly outside one plane of the frustum.
bool IsBoxInViewFrustum(const SceneViewFrustum& frustum, const D3DXVECTOR3& max, const D3DXVECTOR3& min);
// The portal test of a box (minimal: the frustum test).
bool BoxVisibleThroughPortals(const SceneViewFrustum& frustum, const D3DXVECTOR3& min, const D3DXVECTOR3& max);

// Main-map cells found visible in the current frame (the renderer's cell
// collection fills it); all visible until it runs.
extern uint8_t MapCellVisibleThisFrame[256];


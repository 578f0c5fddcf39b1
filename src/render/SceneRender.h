// The frame drivers and the once-a-frame input poll.
#pragma once

// The shader path's frame (RenderFrame) is in ShaderFrame.h.
#include "render/ShaderFrame.h"
// The fixed-function frame (RenderFrameFixed) is in FixedFrame.h.
#include "render/FixedFrame.h"
// Reads the keyboard and mouse state once a frame (ShaderFrame.cpp).
void PollKeyboardAndMouse();
// Releases the dynamic-light buffers and every default-pool object.
void ReleaseDynamicLightBuffers();
// Copies the current frame into the menu background surface (Escape to the
// menu); defined with the render surfaces (RenderSurfaces.cpp).
void CopyFrameToMenuBackground();

// Scene-render services not built yet: the scene effect's techniques for
// the placed models' fur and depth passes (they record what they were
// asked, bounded, so that the drawing can be checked), the model stream
// declarations, the effect matrices of the map pass, the outline and
// highlight render-to-texture passes over the level's models, the deferred
// sprite list, and the shader path's per-frame flag and two level values a
// level start clears. Stand-ins (render/SceneRenderStandIn.cpp) that do
// nothing else.
#include <cstdint>

#include "core/RecordedCalls.h"
#include "platform/d3dx/d3dx_math.h"

struct IDirect3DVertexDeclaration9;
struct LevelMap;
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

void SetEffectMatrices();
namespace OutlinePass {
void Draw(LevelMap& map);
}

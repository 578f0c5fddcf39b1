// The frame drivers and the once-a-frame input poll.
#pragma once

// The shader path's frame (RenderFrame) is in ShaderFrame.h.
#include "scene/ShaderFrame.h"
// The fixed-function frame (RenderFrameFixed) is in FixedFrame.h.
#include "scene/FixedFrame.h"
// Reads the keyboard and mouse state once a frame (ShaderFrame.cpp).
void PollKeyboardAndMouse();
// Releases the dynamic-light buffers and every default-pool object.
void ReleaseDynamicLightBuffers();
// Copies the current frame into the menu background surface (Escape to the
// menu); defined with the render surfaces (RenderSurfaces.cpp).
void CopyFrameToMenuBackground();

// The scene-render services of the placed models' passes
// (scene/MapModelEffectPasses.cpp): the scene effect's techniques of the fur
// layers and the deferred effect's depth techniques (they also record what
// they were asked, bounded, so that the drawing can be checked), the parallax
// switch of their material passes, the model stream declarations, and the
// render-to-texture passes over the level's models.
#include <cstdint>

#include "base/RecordedCalls.h"
#include "base/winapi/d3dx_math.h"

struct IDirect3DVertexDeclaration9;
struct LevelMap;
// Begins a named technique of the current scene effect (slot 0 when none)
// with its first pass, as the open pass that EndEffectPass ends.
void BeginSceneEffectTechnique(const char* technique);
// The open scene pass's fur parameter ("FurParam"), committed.
void SetSceneEffectVector(const D3DXVECTOR4& value);
// The depth-only techniques of the deferred effect (slot 0):
// "ShadowMapDrawAti", or "ShadowMapDrawAtiAlpha" with the alpha reference
// (0..1) in the z of "SpecAlphaBumpParam"; the depth pass that draws sets the
// matrices.
void BeginDepthTechnique(bool alphaTested, float alphaReference);
// The parallax switch of the placed models' material passes (their parallax
// variants need it and the parallax setting).
void SetParallaxSwitch(bool on);

// What the passes above were asked, in order (bounded; taken by tests).
struct MapModelPassCall {
  enum Kind { kTechnique, kVector, kDepth } kind;
  int32_t model;
  int32_t material;
  D3DXVECTOR4 vector;
};
extern RecordedCalls<MapModelPassCall> MapModelPassCalls;

// Vertex declarations of the model streams: 0 skinned, 1 bump-mapped
// (packed) with a colour stream, 2 plain with a colour stream; null without
// a device or for another number.
IDirect3DVertexDeclaration9* MapModelDeclaration(int which);

namespace OutlinePass {
// The render-to-texture passes over the map's enabled placed models.
void Draw(LevelMap& map);
}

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

// Scene-render services that no description lays out yet: the effect
// matrices of the map pass, the outline and highlight render-to-texture
// passes over the level's models, the deferred sprite list, and the
// shader path's per-frame flag and two level values a level start clears.
// Stand-ins (render/SceneRenderStandIn.cpp) that do nothing.
struct LevelMap;
void SetEffectMatrices();
namespace OutlinePass {
void Draw(LevelMap& map);
}
void FreeDeferredSprites();
void ClearShaderPathFrameFlag();
void ResetShaderPathLevelValues();

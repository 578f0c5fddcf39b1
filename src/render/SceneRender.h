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

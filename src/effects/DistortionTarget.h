// Everything that bends the picture (distortion particles, level objects and
// model requests in their distortion mode, water, trails) is drawn into the
// distortion target, a screen-sized texture cleared to transparent black,
// and the distortion pass applies it to the frame.
#pragma once

#include "platform/d3d9/d3d9.h"

// The distortion target (A8R8G8B8 render-target texture of the screen size)
// and its level-0 surface. Made on first use; released with the other
// default-pool objects before a device reset.
extern IDirect3DTexture9* DistortionTarget;
extern IDirect3DSurface9* DistortionTargetSurface;
// Makes the target when it does not exist; false when the device cannot.
bool CreateDistortionTarget();
void ReleaseDistortionTarget();

// Renders the distortion sources into the target and runs the distortion
// pass; render target 0 and the depth surface are bound again afterwards and
// "deffered" keeps its value. Nothing while the target cannot be made.
void RenderDistortionTarget();

// The level objects and the tinted model requests in their distortion mode
// (the late pass at the frame time), drawn by the layers that own them; the
// application binds the draw at start-up. Unbound, the target holds only
// the particles, water and trails.
void SetDistortionModelsHook(void (*draw)());

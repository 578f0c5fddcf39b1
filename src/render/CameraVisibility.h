// The frame's view volume as the camera code needs it: the six planes of the
// current view and projection, and the quad test that the mirrors use.
#pragma once

#include "platform/d3dx/d3dx_math.h"

// Left, right, bottom, top, near, far; positive inside.
extern D3DXPLANE FrameViewPlanes[6];

// Builds FrameViewPlanes from the current view (FrameViewMatrix) and the
// projection the world pass uses (the capture camera's own projection while
// one is active).
void SetupFrameVisibility();
// The six planes of a view x projection product.
void ExtractViewPlanes(const D3DXMATRIX& viewProjection, D3DXPLANE out[6]);
// True unless all four corners lie outside one of the six view planes.
bool QuadInView(const float corners[4][3]);

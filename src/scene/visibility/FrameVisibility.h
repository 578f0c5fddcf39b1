// The frame's visibility set-up over the main map: the frame's frustum, the
// view planes and the frame portal list built from the camera, the camera
// portal list, the frame's projection and the world-view-projection
// constants of the emitter and water shaders (the plane block itself is in
// ViewFrustum.h).
#pragma once

#include "base/winapi/d3dx_math.h"

// Builds the frame's frustum and view planes 5-10 from the current view and
// projection, then the frame portal list. Without a loaded main map nothing.
void SetupFrameVisibility();
// Rebuilds the camera portal list around the camera position.
void BuildPortalFrustums();
// Vertex-shader constants c0-c3 (transposed world-view-projection) and c9
// (the eye in model space) while "bump" or "vshaders" is on.
void UploadWorldViewProjConstants();
// The projection the world pass draws with (the capture camera's own while
// one is active).
void FrameProjection(D3DXMATRIX* out);
// The matrix of the frame: FrameViewMatrix x FrameProjection.
void FrameViewProjection(D3DXMATRIX* out);

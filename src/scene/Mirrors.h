// The planar mirrors of the shader path: every mirror quad of the main map
// that faces the camera and is in view is marked in the stencil buffer, its
// depth reset, and the level, level objects, persons, items and map models
// are drawn once more through the mirror's reflection matrix, clipped to the
// mirror by the stencil and by the five mirror planes, then tinted.
#pragma once

#include <cstdint>

#include "base/winapi/d3dx_math.h"

struct MapPortal;

void RenderMirrors();

// The stencil reference of the next mirror (1 at the start of each frame's
// mirror pass).
extern int32_t MirrorStencilReference;
// The mirror plane of the mirror being drawn (slot 0 of the visibility
// planes; the clip plane of the level pass).
extern D3DXPLANE CurrentMirrorPlane;
// The reflection about the plane through corners 0, 1, 2.
void MirrorReflection(const MapPortal& mirror, D3DXMATRIX* out);

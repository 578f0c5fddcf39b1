// The six planes of a view x projection product, as the placed map models'
// culling keeps them (the frame's own frustum and plane block are in
// device/ViewFrustum.h).
#pragma once

#include "base/winapi/d3dx_math.h"

// Left, right, bottom, top, near, far; positive inside.
void ExtractViewPlanes(const D3DXMATRIX& viewProjection, D3DXPLANE out[6]);

// The box test of the visibility code that the zone portals use: 1 when the
// box (world minimum and maximum) lies wholly outside what the frame can
// see, else 0. Stand-in until the view frustum and its tests exist: every
// box counts as in view.
#pragma once

#include "platform/d3dx/d3dx_math.h"

int IsBoxOutsideView(const D3DXVECTOR3& min, const D3DXVECTOR3& max);

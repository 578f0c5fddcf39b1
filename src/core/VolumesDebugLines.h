// Debug line output used by the volume debug drawing. The on-screen debug line
// queue owns this operation; until it exists, this is its minimal home.
#pragma once

#include "platform/d3dx/d3dx_math.h"

// Queues one debug line from `from` to `to` in a packed ARGB colour.
void DrawVector2Point(const D3DXVECTOR3& from, const D3DXVECTOR3& to, DWORD colour);

// Debug arc drawing of the physics debug services, used by the volume debug
// drawing; this is its minimal home until the physics debug drawing exists.
#pragma once

#include "platform/d3dx/d3dx_math.h"

// Queues `count` debug line segments approximating the arc around apex from
// `from` towards `to`: for i = 1..count the point apex + normalise(lerp(from, to,
// i / count) - apex) x |from - apex|, each joined to the previous one (starting at from).
void DrawDebugArc(const D3DXVECTOR3& apex, const D3DXVECTOR3& from, const D3DXVECTOR3& to, int count,
                  DWORD colour);

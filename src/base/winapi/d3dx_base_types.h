// Basic Direct3D 9 value types that the math layer builds on: the plain vector, the
// 4x4 matrix, the colour value, the viewport, D3DCOLOR and the result codes. They
// are the device layer's own types, defined once there.
#pragma once

#include "base/winapi/d3d9_types.h"

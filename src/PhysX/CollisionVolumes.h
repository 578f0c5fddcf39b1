// Level volumes as the persons' floor probe reads them. Minimal home until the
// physics world owns the volume rows: the eight world corners come from the
// row's world box.
#pragma once

#include <cstdint>

#include "platform/d3dx/d3dx_math.h"

// The eight world corners of volume v, numbered with bit 4 for +x, bit 2 for
// +y and bit 1 for +z; false for an index out of range.
bool GetLevelVolumeCorners(int32_t volume, D3DXVECTOR3 corners[8]);

// Level volumes as the persons' floor probe reads them: the eight world
// corners of a volume's oriented box (defined with the volume geometry).
#pragma once

#include <cstdint>

#include "platform/d3dx/d3dx_math.h"

// The eight world corners of volume v, numbered with bit 4 for +x, bit 2 for
// +y and bit 1 for +z; false for an index out of range or a row whose
// geometry was not computed (a disabled row).
bool GetLevelVolumeCorners(int32_t volume, D3DXVECTOR3 corners[8]);

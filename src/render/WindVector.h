// The wind of the level as the grass reads it (direction times strength).
// Stand-in until the weather effects exist: no wind.
#pragma once

#include "platform/d3dx/d3dx_math.h"

extern D3DXVECTOR3 WindVector;

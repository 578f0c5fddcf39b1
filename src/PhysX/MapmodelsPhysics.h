// The kinematic mover of a moving level object as the level-object motion
// calls it. Minimal home until the level objects' bodies exist: the mover
// keeps the last matrix of each object.
#pragma once

#include <cstdint>
#include <map>

#include "platform/d3dx/d3dx_math.h"

// Moves the kinematic body of level object `object` to the world matrix.
void MoverSetPosition(int32_t object, const D3DXMATRIX& world);
// The last matrix handed to MoverSetPosition per object.
extern std::map<int32_t, D3DXMATRIX> MoverPositions;

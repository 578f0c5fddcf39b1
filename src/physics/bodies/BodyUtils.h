// Two physics utilities beside the tool items: moving the kinematic body of
// a level object that its motion carries, and the perpendicular offset the
// rigid-body particle emitters spread their emission directions with.
#pragma once

#include <cstdint>

#include "base/winapi/d3dx_math.h"

// Moves level object `row`'s kinematic body to position (cm) with the
// rotation of the matrix's upper 3x3, and the level object with it.
// Nothing when the row has no dynamic body, its body is locked or not
// kinematic; a non-finite position or rotation is logged and the move is
// dropped.
void MoverSetPosition(int32_t row, const float position[3], const D3DXMATRIX& rotation);

// out = d + a u + b v, where u and v are unit vectors perpendicular to d
// (v = d x u) for a unit direction d.
void PerpendicularOffset(const float d[3], float a, float b, float out[3]);

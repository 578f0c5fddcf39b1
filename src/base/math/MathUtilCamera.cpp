/*
 * Defines the shared camera values, starting unrolled and looking along +Z.
 */
#include "base/math/MathUtilCamera.h"

float CameraRollAngle = 0.0f;
D3DXVECTOR3 CameraViewDirection(0.0f, 0.0f, 1.0f);

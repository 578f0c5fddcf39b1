// The two camera values that the shared matrix helpers use: the roll angle that
// LookAtMatrix applies and the view direction that CubeFaceViewMatrixAt sets.
// They belong to the camera state of the renderer; until it exists they live here.
#pragma once

#include "base/winapi/d3dx_math.h"

// Camera roll in radians, applied about the view's Z axis by LookAtMatrix.
extern float CameraRollAngle;
// Unit view direction of the current camera.
extern D3DXVECTOR3 CameraViewDirection;

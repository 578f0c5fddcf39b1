// Render and effect services the scene file and the level objects call:
// the fire table, zone portal boxes, the view-frustum
// box tests and the camera eye. Minimal forms until the lights, effects and
// visibility code exist.
#pragma once

#include <cstdint>
#include <vector>


// The fire table (AddFire).
#include "render/FireTable.h"

// The zone portals' boxes (BuildZonePortalBoxes).
#include "render/ZonePortals.h"

// The camera eye the level objects measure distances from.
void GetSceneCameraEye(float eye[3]);

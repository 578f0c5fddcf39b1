// Render and effect services the scene file and the level objects call:
// fire states, zone portal boxes, the view-frustum
// box tests and the camera eye. Minimal forms until the lights, effects and
// visibility code exist.
#pragma once

#include <cstdint>
#include <vector>


// The part of a fire record (FireTable) that burning level objects drive.
struct SceneFireState {
  float position[3] = {0, 0, 0};
  float intensity = 0.0f;
  float baseIntensity = 0.0f;
  uint8_t on = 0;
};
// One per FireTable record.
extern SceneFireState SceneFireStates[1024];
// A fire at the point in the first free fire record, or -1 when all are used.
int AddFire(const float point[3], float size, uint32_t value, float strength);

// The zone portals' boxes (BuildZonePortalBoxes).
#include "render/ZonePortals.h"

// The camera eye the level objects measure distances from.
void GetSceneCameraEye(float eye[3]);

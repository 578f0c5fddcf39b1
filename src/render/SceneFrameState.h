// Render and effect services the scene file and the level objects call:
// fire states, texture projector
// set-up, zone portal boxes, the person emitter attachment, the view-frustum
// box tests and the camera eye. Minimal forms until the lights, effects and
// visibility code exist.
#pragma once

#include <cstdint>
#include <vector>


// Projector set-up steps after the record is read.
void SetupTextureProjector(int index);
void BuildTextureProjector(int index);
// The zone portals' boxes (BuildZonePortalBoxes).
#include "render/ZonePortals.h"
// Attaches the particle emitter named in a person's attachment slot.
void AttachPersonEmitter(int slotKind, const char* emitterName, int person);

// The camera eye the level objects measure distances from.
void GetSceneCameraEye(float eye[3]);

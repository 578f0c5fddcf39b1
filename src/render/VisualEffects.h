// Where the visual effects live. The trails of entities and weapon swings
// are the trail lists of render/Trails.h: the level load and the level start
// clear them (ClearTrails), the distortion target and the final composite
// draw them. Particle emitters, sprite lists, projectors and burning persons
// have their own headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

// --- decals: render/Decals.h ---

// --- fires: render/FireTable.h ---

// --- distortion: render/DistortionPass.h; trails: render/Trails.h ---


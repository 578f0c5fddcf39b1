// Segment test against the level's physics scene, as the trigger look-at test
// uses it. Minimal home until the collision queries exist: nothing blocks.
#pragma once

#include <cstdint>

// True when a shape of the masked groups lies on the segment from -> to.
bool RayBlocked(const float from[3], const float to[3], uint32_t groupMask);

// Which level object a line segment hits through the physics scene (the
// tracers of the visual effects). World units (centimetres).
#pragma once

#include <cstdint>

#include "base/winapi/d3dx_math.h"

// Collision groups of the shapes the segment is cast against: 2, 4, 7, 11
// and 15.
constexpr uint32_t kWorldSegmentGroups = 0x8894;

// The closest shape along the unit `direction` from `start`, up to the
// length of the segment to `end`, of every shape type in the collision
// groups above. When it belongs to the body of a level object (a dynamic
// body whose owner record is of kind 1, 6 or 8): `hitPoint` and `normal`
// receive the hit, `material` the hit's surface material, *value (when
// given) the owner record's value (the model index), and the result is the
// level object's index. Anything else, or nothing, on the segment: -1.
// `levelObject` does not narrow the search: any level object is reported.
int32_t SegmentHitsWorld(const D3DXVECTOR3& start, const D3DXVECTOR3& direction, const D3DXVECTOR3& end,
                         D3DXVECTOR3& hitPoint, uint8_t& material, D3DXVECTOR3& normal, int32_t* value,
                         int32_t levelObject);

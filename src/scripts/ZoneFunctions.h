// The script functions on level volumes ("property zones"): zone tests of
// points, level objects and persons and the moves of a volume. Minimal form
// until the script runtime binds them: the functions the volume code needs,
// callable from C++ under their script names.
//
// Every volume, level-object and person index comes from a script and is
// checked against its table first: a bad index answers -1 (or does nothing)
// and changes nothing.
#pragma once

#include <cstdint>

#include "base/winapi/d3dx_math.h"

// 1 when the point lies strictly inside volume `volume`, 0 when not, -1 for
// an index outside the volume table.
int isPointInZoneProp(int32_t volume, const D3DXVECTOR3& point);
// The same for the placement position of level object `object`; -1 when
// either index is outside its table.
int isNakModelInZoneProp(uint32_t object, uint32_t volume);
// The same for the position of person `person` (no person flags); -1 for a
// bad volume index or an empty person slot.
int isPersonInZoneProp(int32_t volume, int32_t person);

// The volume's position; (0, 0, 0) for a bad index.
D3DXVECTOR3 propertyZoneGetPosition(uint32_t volume);
// Moves the volume to `position` and rebuilds its water surface; 1, or -1
// for a bad index. Its corners and matrix are not recomputed.
int propertyZoneSetPosition(uint32_t volume, const D3DXVECTOR3& position);
// Stores a new position and angles (x pitch, y yaw, z roll, radians) into
// the volume and recomputes its geometry; a bad index does nothing.
void setPropertyVolumePositionAndOrientation(uint32_t volume, const D3DXVECTOR3& position, const D3DXVECTOR3& angles);

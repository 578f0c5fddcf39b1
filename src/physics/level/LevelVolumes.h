// The level volumes' shared geometry: the world corners, bounds and local
// matrix of every oriented box of the level's volume table, and the
// point-in-volume test of the script zone queries and the light effects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/winapi/d3dx_math.h"

class NxActor;

// Fields of a volume row (LevelVolumeRecord bytes) that the volume code reads.
struct LevelVolumeLayout {
  static constexpr size_t kPosition = 4;        // 3 floats, cm: the box centre
  static constexpr size_t kHalfExtents = 16;    // 3 floats: half size along the box's own axes
  static constexpr size_t kKind = 40;           // int32
  static constexpr size_t kKnockStrength = 44;  // float: strength given to knocked objects (kinds 1, 2)
  static constexpr size_t kKnockDirection = 48; // 3 floats: direction of a kind-2 knock
  static constexpr size_t kWaterSurface = 268;  // int32: the water surface of a kind-5 volume
};

// Volume kinds handled here.
constexpr int32_t kVolumeKindKnockAway = 1;   // knocks overlapping level objects away from its centre, once
constexpr int32_t kVolumeKindKnockAlong = 2;  // knocks them along its knock direction, once
constexpr int32_t kVolumeKindWater = 5;       // carries a water surface on its top face
constexpr int32_t kVolumeKindDecal = 11;
constexpr int32_t kVolumeKindRain = 22;

// Geometry of one row, recomputed from the row by the updates below.
struct LevelVolumeGeometry {
  D3DXVECTOR3 position{0, 0, 0};
  D3DXVECTOR3 halfExtents{0, 0, 0};
  float yaw = 0, pitch = 0, roll = 0;  // radians
  // Corner i has +x when bit 4 is set, +y for bit 2, +z for bit 1.
  D3DXVECTOR3 corners[8];
  D3DXVECTOR3 boundsMax{0, 0, 0}, boundsMin{0, 0, 0}, boundsCentre{0, 0, 0}, boundsHalf{0, 0, 0};
  // Into the volume's frame: T(-position) x R(-yaw, -pitch, -roll) x T(position).
  D3DXMATRIX localMatrix;
  int32_t ownIndex = -1;
  bool valid = false;  // computed since the row was read (disabled rows are not)
};

// One entry per row of LevelVolumeRecords.
extern std::vector<LevelVolumeGeometry> LevelVolumeGeometries;

// Geometry of every row whose disabled byte is clear, with its own index;
// after the scene file's volumes are read and after a saved game is loaded.
void UpdateLevelVolumes();
// The same for one moved row (its own index is kept); nothing for a
// disabled row or an index outside the table.
void ComputeVolumeMatrices(int index);
// True when the point lies strictly inside the box of row `index` (its
// disabled and active bytes are not looked at); false for an index outside
// the table or a row whose geometry was never computed.
bool PointInVolume(const D3DXVECTOR3& point, int index);

// The look-at volume that the view enters this frame: -1 for none. The frame
// draws the centre cursor image only while it is -1.
extern int32_t LookedAtVolume;
// Picks LookedAtVolume for this frame: among the active, enabled rows of the
// look-at kinds (7, 13, 14) whose bounds are in view, the last one that the
// one-metre view segment from `eye` along the unit `viewDirection` enters
// before the level geometry cuts it. The level ray runs between the world
// points (so a turned volume is tested against the true line of sight) and
// its hit point is then brought into the volume's frame.
void UpdateLookedAtVolume(const D3DXVECTOR3& eye, const D3DXVECTOR3& viewDirection);
// Enable or disable a level volume's physics trigger (trigger action 47).
// Stand-ins (physics/PhysicsStandIn.cpp) until the volumes keep their
// trigger actors by index.
void propertyZoneEnable(int32_t volume);
void propertyZoneDisable(int32_t volume);
// The eight world corners of volume v, numbered with bit 4 for +x, bit 2 for
// +y and bit 1 for +z; false for an index out of range or a row whose
// geometry was not computed (a disabled row).
bool GetLevelVolumeCorners(int32_t volume, D3DXVECTOR3 corners[8]);
// Per frame, from the world pass: while "debug" is 2 each active look-at
// volume is drawn as the shared unit box scaled, turned and moved to it;
// then the look-at test with the camera's view and the physics debug drawing.
void DrawVolumesDebug();

// The per-frame effects of the volumes computed from the table (main
// thread), row by row in index order over the active, enabled rows:
// - a knock volume (kinds 1 and 2) waits for the first frame in which level
//   objects (existing, enabled, model loaded) overlap its box, measured on
//   the world axes without its rotation and with touching boxes counted;
//   it then knocks every one of them and switches itself off. Kind 1 knocks
//   away from its centre, from a point up to 25 units from it; kind 2 along
//   its knock direction, at the object's own position;
// - a decal volume (kind 11) places its decal once and switches itself off;
// - a rain volume (kind 22) is handed to the rain effect every frame while
//   it is active, and the rain fades out when none was handed over.
void ApplyVolumesToNakModels();

// Stores a new position into row `index` (the script move of a volume): the
// zone tests and the water rebuild see it at once, while the corners, bounds
// and matrix stay those of the last ComputeVolumeMatrices. An index outside
// the table does nothing.
void SetLevelVolumePosition(int index, const D3DXVECTOR3& position);

// Rebuilds the water surface of volume `index` from its box (its top face,
// texture coordinates one repeat per 800 units, tangents and bounds): for an
// enabled, active kind-5 row only. A row whose surface link names no surface
// of the level is logged and left alone; an index outside the table does
// nothing.
void UpdateWaterVolume(int index);

// The static actor of one volume in the physics world's scene, for the
// builders of volume bodies and triggers (which set its groups and flags):
// `shapeCount` box shapes of the volume's half extents (metres), no body,
// posed at the volume's rotation and position (metres). Null for a disabled
// row, an index outside the table, a shape count below 1 or without a scene.
NxActor* CreateVolumeActor(int index, int shapeCount);

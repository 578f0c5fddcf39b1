/*
 * Turns a row of LevelVolumeRecords into the eight corners of its box; for an index outside the
 * table, corners stays unwritten.
 */
#include "PhysX/CollisionVolumes.h"

#include "world/FloorProbe.h"
#include "world/SceneRecords.h"

bool GetLevelVolumeCorners(int32_t volume, D3DXVECTOR3 corners[8]) {
  if (volume < 0 || static_cast<size_t>(volume) >= LevelVolumeRecords.size()) return false;
  const LevelVolumeRecord& v = LevelVolumeRecords[static_cast<size_t>(volume)];
  BoxCornerPoints(corners, D3DXVECTOR3(v.boxCentre), D3DXVECTOR3(v.halfExtents));
  return true;
}

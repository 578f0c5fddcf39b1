#include "PhysX/CollisionVolumes.h"

#include "world/SceneRecords.h"

bool GetLevelVolumeCorners(int32_t volume, D3DXVECTOR3 corners[8]) {
  if (volume < 0 || static_cast<size_t>(volume) >= LevelVolumeRecords.size()) return false;
  const LevelVolumeRecord& v = LevelVolumeRecords[static_cast<size_t>(volume)];
  for (int k = 0; k < 8; ++k)
    corners[k] = D3DXVECTOR3(v.boxCentre[0] + (k & 4 ? v.halfExtents[0] : -v.halfExtents[0]),
                             v.boxCentre[1] + (k & 2 ? v.halfExtents[1] : -v.halfExtents[1]),
                             v.boxCentre[2] + (k & 1 ? v.halfExtents[2] : -v.halfExtents[2]));
  return true;
}

/*
 * Answers whether a point, a level object or a person lies in a level volume, and reads or moves a
 * volume's placement. Each call checks its indices before touching a table; the three tests then
 * hand a position to PointInVolume and turn its answer into 1 or 0. The two movers share
 * SetLevelVolumePosition but differ afterwards: one updates the water, the other writes angles and
 * recomputes the matrices.
 */
#include "scripts/ZoneFunctions.h"

#include "physics/level/LevelVolumes.h"
#include "persons/PersonTable.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace {

// The 64-bit parameter takes int32_t and uint32_t indices without changing their value, so a
// signed -1 fails the first test and an unsigned 4294967295 stays large and fails the second.
bool ValidVolume(int64_t volume) { return volume >= 0 && static_cast<uint64_t>(volume) < LevelVolumeRecords.size(); }

}  // namespace

int isPointInZoneProp(int32_t volume, const D3DXVECTOR3& point) {
  if (!ValidVolume(volume)) return -1;
  return PointInVolume(point, volume) ? 1 : 0;
}

int isNakModelInZoneProp(uint32_t object, uint32_t volume) {
  if (!ValidVolume(volume) || object >= NakModels.count || object >= NakModels.rows.size()) return -1;
  return PointInVolume(D3DXVECTOR3(NakModels.rows[object].position), static_cast<int>(volume)) ? 1 : 0;
}

int isPersonInZoneProp(int32_t volume, int32_t person) {
  if (!ValidVolume(volume) || person < 0 || person >= kPersonTableSize || !PersonTable[person]) return -1;
  return PointInVolume(D3DXVECTOR3(PersonTable[person]->position), volume) ? 1 : 0;
}

D3DXVECTOR3 propertyZoneGetPosition(uint32_t volume) {
  if (!ValidVolume(volume)) return D3DXVECTOR3(0, 0, 0);
  const LevelVolumeRecord& row = LevelVolumeRecords[volume];
  return D3DXVECTOR3(row.F32(LevelVolumeLayout::kPosition), row.F32(LevelVolumeLayout::kPosition + 4),
                     row.F32(LevelVolumeLayout::kPosition + 8));
}

int propertyZoneSetPosition(uint32_t volume, const D3DXVECTOR3& position) {
  if (!ValidVolume(volume)) return -1;
  SetLevelVolumePosition(static_cast<int>(volume), position);
  UpdateWaterVolume(static_cast<int>(volume));
  return 1;
}

void setPropertyVolumePositionAndOrientation(uint32_t volume, const D3DXVECTOR3& position, const D3DXVECTOR3& angles) {
  if (!ValidVolume(volume)) return;
  SetLevelVolumePosition(static_cast<int>(volume), position);
  LevelVolumeRecord& row = LevelVolumeRecords[volume];
  row.SetF32(LevelVolumeRecord::kPitch, angles.x);
  row.SetF32(LevelVolumeRecord::kYaw, angles.y);
  row.SetF32(LevelVolumeRecord::kRoll, angles.z);
  ComputeVolumeMatrices(static_cast<int>(volume));
}

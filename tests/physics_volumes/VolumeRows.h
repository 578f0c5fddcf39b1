// A level-volume row for the tests: active, enabled, of the given kind, box
// and yaw (radians, as the row keeps it after loading).
#pragma once

#include "physics/level/LevelVolumes.h"
#include "world/SceneRecords.h"

inline LevelVolumeRecord VolumeRow(int32_t kind, const D3DXVECTOR3& position, const D3DXVECTOR3& half,
                                   float yaw = 0) {
  LevelVolumeRecord r;
  r.SetU8(LevelVolumeRecord::kEnabled, 1);
  for (size_t k = 0; k < 3; ++k) {
    r.SetF32(LevelVolumeLayout::kPosition + 4 * k, position[k]);
    r.SetF32(LevelVolumeLayout::kHalfExtents + 4 * k, half[k]);
  }
  r.SetF32(LevelVolumeRecord::kYaw, yaw);
  r.SetI32(LevelVolumeLayout::kKind, kind);
  return r;
}

// A level volume row written for a test: enabled, of a kind, a box centre
// and half extents (engine units). UpdateLevelVolumes() then derives its
// geometry.
#pragma once

#include <cstdint>

#include "PhysX/LevelVolumes.h"
#include "world/SceneRecords.h"

inline void SetVolume(LevelVolumeRecord& r, int32_t kind, D3DXVECTOR3 position, D3DXVECTOR3 half) {
  r.SetU8(LevelVolumeRecord::kEnabled, 1);
  for (size_t k = 0; k < 3; ++k) {
    r.SetF32(LevelVolumeLayout::kPosition + 4 * k, position[k]);
    r.SetF32(LevelVolumeLayout::kHalfExtents + 4 * k, half[k]);
  }
  r.SetI32(LevelVolumeLayout::kKind, kind);
}

#include "render/WaterSurfaces.h"

#include "PhysX/LevelVolumes.h"
#include "world/SceneRecords.h"

std::vector<WaterSurface> WaterSurfaces;

WaterVertex* WaterSurface::Lock() {
  if (locked) return nullptr;
  locked = true;
  return vertices.data();
}

WaterSurface* GetWaterSurface(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= WaterSurfaces.size()) return nullptr;
  return &WaterSurfaces[static_cast<size_t>(index)];
}

void BuildWaterSurfaces() {
  WaterSurfaces.clear();
  for (size_t i = 0; i < LevelVolumeRecords.size(); ++i) {
    LevelVolumeRecord& row = LevelVolumeRecords[i];
    if (row.Disabled() || !row.Enabled() || row.I32(LevelVolumeLayout::kKind) != kVolumeKindWater) continue;
    WaterSurface surface;
    surface.vertices.assign(4, WaterVertex{});
    surface.volume = static_cast<int32_t>(i);
    row.SetI32(LevelVolumeLayout::kWaterSurface, static_cast<int32_t>(WaterSurfaces.size()));
    WaterSurfaces.push_back(surface);
    UpdateWaterVolume(static_cast<int>(i));
  }
}

void ReleaseWaterSurfaces() { WaterSurfaces.clear(); }

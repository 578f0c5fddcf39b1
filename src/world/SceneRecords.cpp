#include "world/SceneRecords.h"

WaypointWeb Waypoints;
std::vector<ZonePortal> ZonePortals;
std::vector<TextureProjector> TextureProjectors;
std::vector<WorldItem> WorldItems;
int32_t WorldItemIcon = -1;
std::vector<EaxZone> EaxZones;
uint8_t PointSoundSwitch = 0;
std::vector<LevelSoundPoint> LevelSoundPoints;
std::vector<LevelVolume> LevelVolumes;
std::unique_ptr<EmitterInstance> EmitterInstanceTable[kEmitterTableSize];
int32_t EmitterInstanceCount = 0;
int32_t LevelEmitterCount = 0;
std::vector<LightBoltRecord> LightBolts;
std::map<uint32_t, InteractionModeRecord> InteractionModes;

EmitterInstance* GetEmitterInstance(int slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= kEmitterTableSize) return nullptr;
  return EmitterInstanceTable[slot].get();
}

void ClearEmitterInstanceTable() {
  for (auto& e : EmitterInstanceTable) e.reset();
  EmitterInstanceCount = LevelEmitterCount = 0;
}

#include "world/SceneRecords.h"

WaypointWeb Waypoints;
std::vector<ZonePortalRecord> ZonePortalRecords;
std::vector<TextureProjector> TextureProjectors;
std::vector<WorldItemRecord> WorldItemRecords;
int32_t WorldItemIcon = -1;
std::vector<EaxZone> EaxZones;
uint8_t PointSoundSwitch = 0;
std::vector<LevelSoundPointRecord> LevelSoundPointRecords;
std::vector<LevelVolumeRecord> LevelVolumeRecords;
std::unique_ptr<EmitterInstanceRecord> EmitterInstanceTable[kEmitterTableSize];
int32_t EmitterInstanceCount = 0;
int32_t LevelEmitterCount = 0;
std::vector<LightBoltRecord> LightBolts;
std::map<uint32_t, InteractionModeRecord> InteractionModes;

EmitterInstanceRecord* GetEmitterInstance(int slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= kEmitterTableSize) return nullptr;
  return EmitterInstanceTable[slot].get();
}

void ClearEmitterInstanceTable() {
  for (auto& e : EmitterInstanceTable) e.reset();
  EmitterInstanceCount = LevelEmitterCount = 0;
}

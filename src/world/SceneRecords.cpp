/*
 * Holds the level's record tables as globals, with two bounds-checked lookups into them: a
 * waypoint's position by index and a zone portal's index by label.
 */
#include "world/SceneRecords.h"

WaypointWeb Waypoints;
std::vector<ZonePortalRecord> ZonePortalRecords;
std::vector<WorldItemRecord> WorldItemRecords;
int32_t WorldItemIcon = -1;
uint8_t PointSoundSwitch = 0;
std::vector<LevelSoundPointRecord> LevelSoundPointRecords;
std::vector<LevelVolumeRecord> LevelVolumeRecords;
std::vector<LightBoltRecord> LightBolts;
std::map<uint32_t, InteractionModeRecord> InteractionModes;

bool GetWaypointPosition(int32_t node, float out[3]) {
  if (node < 0 || static_cast<size_t>(node) >= Waypoints.nodes.size()) return false;
  std::memcpy(out, Waypoints.nodes[static_cast<size_t>(node)].position, 3 * sizeof(float));
  return true;
}

int FindZonePortalByName(const char* name) {
  if (!name || !*name) return -1;
  // The cap is one above the label size, so an over-long name measures 257 and cannot pass for a
  // label that fills its 256 bytes.
  const size_t length = strnlen(name, ZonePortalRecord::kLabelSize + 1);
  for (size_t i = 0; i < ZonePortalRecords.size(); ++i) {
    const ZonePortalRecord& p = ZonePortalRecords[i];
    if (p.TextLength(ZonePortalRecord::kLabel, ZonePortalRecord::kLabelSize) == length &&
        std::memcmp(p.Text(ZonePortalRecord::kLabel), name, length) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

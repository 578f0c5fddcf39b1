/*
 * Routes table lookups through replaceable function pointers, with bounds-checked lookups into map
 * 0 and the camera paths as the defaults. The wrappers at the end test their pointer first, so an
 * unset entry gives null, or a count of 0. The level-object entries start unset here.
 */
#include "world/TriggerLevelTables.h"

#include "world/LevelMapFile.h"

namespace {
// The main map's tables and the camera paths, as the level map reader fills them.
MapMaterial* MainMapMaterial(int32_t index) {
  std::vector<MapMaterial>& materials = LevelMaps[0].materials;
  return index >= 0 && index < static_cast<int32_t>(materials.size()) ? &materials[index] : nullptr;
}
const MapLight* MainMapLight(int32_t index) {
  const auto& lights = LevelMaps[0].lights;
  return index >= 0 && index < static_cast<int32_t>(lights.size()) ? lights[index].get() : nullptr;
}
int32_t MainMapLightCount() { return static_cast<int32_t>(LevelMaps[0].lights.size()); }
float* CameraPathPlaybackTime(int32_t path) {
  // Hands out the address of the path's own time, so a write through it moves the playback.
  return path >= 0 && path < kCameraPathCount ? &CameraPaths[path].playbackTime : nullptr;
}
// The level objects' entries are set by the scene reader when it publishes its tables.
TriggerLevelTableAccess DefaultTables() {
  TriggerLevelTableAccess t;
  t.mapMaterial = MainMapMaterial;
  t.mapLight = MainMapLight;
  t.mapLightCount = MainMapLightCount;
  t.cameraPathTime = CameraPathPlaybackTime;
  return t;
}
}  // namespace

// Only function addresses are stored at static initialisation; the maps are first read when a
// lookup runs, so construction order does not matter.
TriggerLevelTableAccess TriggerLevelTables = DefaultTables();

NakModel* TriggerNakModel(int32_t index) {
  return TriggerLevelTables.nakModel ? TriggerLevelTables.nakModel(index) : nullptr;
}

MapMaterial* TriggerMapMaterial(int32_t index) {
  return TriggerLevelTables.mapMaterial ? TriggerLevelTables.mapMaterial(index) : nullptr;
}

const MapLight* TriggerMapLight(int32_t index) {
  return TriggerLevelTables.mapLight ? TriggerLevelTables.mapLight(index) : nullptr;
}

int32_t TriggerMapLightCount() { return TriggerLevelTables.mapLightCount ? TriggerLevelTables.mapLightCount() : 0; }

float* TriggerCameraPathTime(int32_t path) {
  return TriggerLevelTables.cameraPathTime ? TriggerLevelTables.cameraPathTime(path) : nullptr;
}

#include "world/TriggerLevelTables.h"

TriggerLevelTableAccess TriggerLevelTables;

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

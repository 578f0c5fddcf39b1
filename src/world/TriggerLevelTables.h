// The level tables that trigger actions switch but other units load: level
// objects (their table and DamageNakModel), the main map's materials and
// lights, and the camera paths. The actions reach them through these entry
// points; an unset entry means "no such table" (every index is out of range).
// ConnectTriggerLevelTables sets them to the loaded tables once those units
// are part of the build; tests point them at tables of their own.
#pragma once

#include <cstdint>

struct NakModel;
struct MapMaterial;
struct MapLight;

struct TriggerLevelTableAccess {
  NakModel* (*nakModel)(int32_t index) = nullptr;  // row below the count, else null
  void (*damageNakModel)(int32_t object, float amount, bool force, float amount2) = nullptr;
  MapMaterial* (*mapMaterial)(int32_t index) = nullptr;  // main map material, else null
  const MapLight* (*mapLight)(int32_t index) = nullptr;  // main map light, else null
  int32_t (*mapLightCount)() = nullptr;
  float* (*cameraPathTime)(int32_t path) = nullptr;      // playing time in frames, else null
};
extern TriggerLevelTableAccess TriggerLevelTables;

NakModel* TriggerNakModel(int32_t index);
MapMaterial* TriggerMapMaterial(int32_t index);
const MapLight* TriggerMapLight(int32_t index);
int32_t TriggerMapLightCount();
float* TriggerCameraPathTime(int32_t path);

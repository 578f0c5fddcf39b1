// Shared set-up of the trigger tests: an empty level with triggers enabled,
// a controllable real-time clock, and small tables for persons, level objects,
// map materials and lights.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "physics/level/LevelVolumes.h"
#include "core/ConsoleVars.h"
#include "game/Interface.h"
#include "game/Weapons.h"
#include "core/ActionKeys.h"
#include "persons/PersonTable.h"
#include "BlankVoices.h"
#include "sound/VoiceTable.h"
#include "device/FrameClock.h"
#include "world/WorldLights.h"
#include "effects/particles/EmitterInstances.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"
#include "app/LevelLoad.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"
#include "world/SceneRecords.h"

namespace triggertest {

inline uint32_t FakeNowMs = 0;
inline uint32_t FakeNow() { return FakeNowMs; }

// The level tables the actions work on: the level objects, the main map's
// materials and lights and the camera paths, as the loaders fill them.
inline std::vector<NakModel>& Objects = NakModels.rows;
inline std::vector<MapMaterial>& Materials = LevelMaps[0].materials;
// n main-map lights, zero-filled.
inline void SetLightCount(size_t n) {
  LevelMaps[0].lights.clear();
  for (size_t i = 0; i < n; ++i) LevelMaps[0].lights.push_back(std::make_unique<WorldLight>(ZeroWorldLight()));
}
inline WorldLight& Light(size_t i) { return *LevelMaps[0].lights[i]; }

inline void ResetWorld() {
  TriggerTable.clear();
  TriggersEnabled = 1;
  ClearGlobalFlags();
  ClearLocalFlags();
  ClearTriggerTimers();
  GameClock = GameClockState();
  SceneClock = 0.0;
  PreviousSceneClock = 0.0;
  ReleasePersonTable();
  CameraPathActive = 0;
  CameraPathIndex = 0;
  VolumeCameraActive = 0;
  MainHeroCameraPos.x = MainHeroCameraPos.y = MainHeroCameraPos.z = 0.0f;
  CutsceneSkip = CutsceneSkipState();
  ScreenFade = ScreenFadeState();
  DialogLine.active = 0;
  DialogOwnerTrigger = -1;
  cv::deffered = 0;
  cv::aidebug = 0;
  FakeNowMs = 100000;
  TriggerRealTimeNow = FakeNow;
  ClearEmitterInstanceTable();
  LevelSoundPointRecords.clear();
  FreeAllSounds();
  LevelVolumeRecords.clear();
  WorldItemRecords.clear();
  LightBolts.clear();
  ZonePortalRecords.clear();
  Waypoints.Clear();
  ClearNakModelTable();
  Materials.clear();
  LevelMaps[0].lights.clear();
  for (CameraPath& path : CameraPaths) path = CameraPath();
}

// A sphere trigger at `centre` with radius r, armed.
inline LevelTrigger SphereTrigger(float x, float y, float z, float r) {
  LevelTrigger t{};
  t.zoneKind = 2;
  t.centre[0] = x;
  t.centre[1] = y;
  t.centre[2] = z;
  t.boxMax[0] = r;
  t.armed = 1;
  t.repeatsLeft = -1;
  PrepareLevelTrigger(t);
  return t;
}

// A waypoint node at (x, y, z) without links.
inline void AddWaypoint(float x, float y, float z) {
  WaypointNode node;
  node.position[0] = x;
  node.position[1] = y;
  node.position[2] = z;
  Waypoints.nodes.push_back(node);
  Waypoints.links.emplace_back();
}

// A person in use, enabled and drawn in the next person table slot, standing
// at (x, y, z).
inline void AddPerson(float x, float y, float z) {
  const int slot = PersonCount;
  PersonRecord* r = AllocatePersonSlot(slot);
  r->inUse = r->sceneByte128 = r->sceneByte164 = 1;
  r->hitPoints = r->maxHitPoints = 100.0f;
  r->position[0] = x;
  r->position[1] = y;
  r->position[2] = z;
  PersonCount = slot + 1;
}
// Person p's record in the person table.
inline PersonRecord& Rec(int p) { return *PersonTable[p]; }

class TriggerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetWorld(); }
  void TearDown() override {
    ReleasePersonTable();
    ClearNakModelTable();
    Materials.clear();
    LevelMaps[0].lights.clear();
    for (CameraPath& path : CameraPaths) path = CameraPath();
    TriggersEnabled = 0;
  }
};

}  // namespace triggertest

// Shared set-up of the trigger tests: an empty level with triggers enabled,
// a controllable real-time clock, and small tables for persons, level objects,
// map materials and lights.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "PhysX/TriggersPhysics.h"
#include "core/ConsoleVars.h"
#include "game/TriggersGame.h"
#include "persons/TriggersPersons.h"
#include "render/TriggersFrameClock.h"
#include "render/TriggersRender.h"
#include "sound/TriggersSound.h"
#include "world/LevelMapFile.h"
#include "world/NakModel.h"
#include "world/TriggerLevelTables.h"
#include "world/Triggers.h"
#include "world/TriggersWaypoints.h"

namespace triggertest {

inline uint32_t FakeNowMs = 0;
inline uint32_t FakeNow() { return FakeNowMs; }

inline std::vector<NakModel> Objects;
inline std::vector<MapMaterial> Materials;
inline std::vector<MapLight> Lights;
inline float PathTimes[16] = {};
inline std::vector<int32_t> Damaged;

inline void ResetWorld() {
  TriggerTable.clear();
  TriggersEnabled = 1;
  ClearGlobalFlags();
  ClearLocalFlags();
  ClearTriggerTimers();
  GameClock = GameClockState();
  SceneClock = 0.0;
  PreviousSceneClock = 0.0;
  TriggerPersons.clear();
  CameraPathActive = 0;
  CameraPathIndex = 0;
  VolumeCameraActive = 0;
  MainHeroCameraPos.x = MainHeroCameraPos.y = MainHeroCameraPos.z = 0.0f;
  CutsceneSkip = CutsceneSkipState();
  ScreenFade = ScreenFadeState();
  DialogPlaying = 0;
  DialogOwnerTrigger = -1;
  cv::deffered = 0;
  cv::aidebug = 0;
  FakeNowMs = 100000;
  TriggerRealTimeNow = FakeNow;
  EmitterInstances.clear();
  LevelSoundPoints.clear();
  SoundVoices.clear();
  LevelVolumes.clear();
  WorldItems.clear();
  TriggerWaypoints.clear();
  Objects.clear();
  Materials.clear();
  Lights.clear();
  Damaged.clear();
  for (float& t : PathTimes) t = 0.0f;
  TriggerLevelTables.nakModel = [](int32_t i) -> NakModel* {
    return i >= 0 && static_cast<size_t>(i) < Objects.size() ? &Objects[static_cast<size_t>(i)] : nullptr;
  };
  TriggerLevelTables.damageNakModel = [](int32_t o, float, bool, float) { Damaged.push_back(o); };
  TriggerLevelTables.mapMaterial = [](int32_t i) -> MapMaterial* {
    return i >= 0 && static_cast<size_t>(i) < Materials.size() ? &Materials[static_cast<size_t>(i)] : nullptr;
  };
  TriggerLevelTables.mapLight = [](int32_t i) -> const MapLight* {
    return i >= 0 && static_cast<size_t>(i) < Lights.size() ? &Lights[static_cast<size_t>(i)] : nullptr;
  };
  TriggerLevelTables.mapLightCount = [] { return static_cast<int32_t>(Lights.size()); };
  TriggerLevelTables.cameraPathTime = [](int32_t p) -> float* { return p >= 0 && p < 16 ? &PathTimes[p] : nullptr; };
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

inline TriggerPersonFields PersonAt(float x, float y, float z) {
  TriggerPersonFields p;
  p.position[0] = x;
  p.position[1] = y;
  p.position[2] = z;
  return p;
}

class TriggerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetWorld(); }
  void TearDown() override {
    TriggerLevelTables = TriggerLevelTableAccess();
    TriggersEnabled = 0;
  }
};

}  // namespace triggertest

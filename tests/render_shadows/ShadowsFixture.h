// A small in-memory level for the shadow tests: world lights in the main
// map's list, placed map models and level objects with models of chosen
// kinds, and the shadow state cleared around each case.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/ConsoleVars.h"
#include "app/ServiceBindings.h"
#include "persons/models/ModelTable.h"
#include "effects/EffectPasses.h"
#include "device/RenderDevice.h"
#include "scene/shadows/ShadowLights.h"
#include "scene/shadows/SunShadowSplits.h"
#include "world/WorldLights.h"
#include "world/LevelMapFile.h"
#include "world/MapModels.h"
#include "world/NakModel.h"

namespace shadowtest {

// Model table slots the tests fill with records of their own.
constexpr int kFirstModel = 900;
constexpr int kModelCount = 4;

class ShadowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clear();
    BindCoreServices();
    savedLighting_ = PassState.shaderLighting;
    savedFar_ = PassState.farDistance;
    savedRain_ = cv::rain;
    savedCache_ = cv::psmcashe;
    savedMulticore_ = cv::multicore.load();
    PassState.shaderLighting = 1;
    cv::rain = 0;
    cv::psmcashe = 0;
    cv::multicore = 0;
    for (int i = 0; i < kModelCount; ++i) {
      models_[i].Loaded = 1;
      models_[i].ModelKind = 0;
      ModelTable[kFirstModel + i] = &models_[i];
    }
  }
  void TearDown() override {
    Clear();
    for (int i = 0; i < kModelCount; ++i) ModelTable[kFirstModel + i] = nullptr;
    PassState.shaderLighting = savedLighting_;
    PassState.farDistance = savedFar_;
    cv::rain = savedRain_;
    cv::psmcashe = savedCache_;
    cv::multicore = savedMulticore_;
  }
  static void Clear() {
    ShadowLights.clear();
    ShadowLightCount = 0;
    ShadowObjectStates().clear();
    ClearShadowTraits();
    Deferred_Dir_Light = DeferredDirLight();
    NakModels.rows.clear();
    NakModels.count = 0;
    FreeLevelMapContents(LevelMaps[0]);
    SunLightIndex = -1;
  }

  static LevelMap& Map() { return LevelMaps[0]; }

  // A light appended to the main map's list; its index.
  static int32_t AddLight(uint8_t kind, float x, float y, float z, float attenEnd, uint8_t shadowMode = 1) {
    WorldLight l = ZeroWorldLight();
    l.Enabled = 1;
    l.LightKind = kind;
    l.ShadowMode = shadowMode;
    l.Position[0] = x, l.Position[1] = y, l.Position[2] = z;
    l.Direction[1] = -1;
    l.AttenEnd = attenEnd;
    l.RangeSq = attenEnd * attenEnd;
    l.EffectKind = -1;
    Map().lights.push_back(std::make_unique<WorldLight>(l));
    Map().lightCount = uint32_t(Map().lights.size());
    return int32_t(Map().lights.size() - 1);
  }

  // A shown, active level object of model slot m (0..3) with a box of half
  // size `extent` around the position; its index.
  static int32_t AddObject(float x, float y, float z, float ex, float ey, float ez, int m = 0) {
    NakModel o;
    o.active = 1;
    o.visible = 1;
    o.model = kFirstModel + m;
    o.position[0] = x, o.position[1] = y, o.position[2] = z;
    o.boxMax[0] = ex, o.boxMax[1] = ey, o.boxMax[2] = ez;
    NakModels.rows.push_back(o);
    NakModels.count = uint32_t(NakModels.rows.size());
    return int32_t(NakModels.rows.size() - 1);
  }

  // A placed map model of model slot m with a box of half size `half`
  // around the centre, at distance `distance` from the eye.
  static MapModelInstance& AddInstance(const D3DXVECTOR3& centre, float half, float distance, int m = 0) {
    MapModelInstance inst;
    inst.stored.modelIndex = kFirstModel + m;
    inst.stored.enabled = 1;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    std::memcpy(inst.stored.world, &identity, sizeof(inst.stored.world));
    for (int i = 0; i < 3; ++i) inst.stored.centre[i] = (&centre.x)[i];
    inst.stored.radius = half;
    inst.worldMin = centre - D3DXVECTOR3(half, half, half);
    inst.worldMax = centre + D3DXVECTOR3(half, half, half);
    inst.distance = distance;
    Map().mapModels.push_back(inst);
    Map().mapModelCount = uint32_t(Map().mapModels.size());
    return Map().mapModels.back();
  }

  static bool IsCaster(int32_t light, int32_t object) {
    const std::vector<int32_t>& c = ShadowLights[size_t(light)].Casters;
    return std::find(c.begin(), c.end(), object) != c.end();
  }

  ModelRecord models_[kModelCount];

 private:
  uint8_t savedLighting_ = 1;
  float savedFar_ = 1;
  int32_t savedRain_ = 0, savedCache_ = 0;
  uint8_t savedMulticore_ = 0;
};

}  // namespace shadowtest

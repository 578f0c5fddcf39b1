// Shared state of the light tests: an empty main light list, empty dynamic
// light arrays, no ambient colour and the eye at the origin.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/math/MathUtilRandom.h"
#include "scene/lights/AttachedLights.h"
#include "effects/DynamicLights.h"
#include "effects/EffectPasses.h"
#include "device/CameraState.h"
#include "world/WorldLights.h"
#include "world/LevelMapFile.h"
#include "scene/visibility/Visibility.h"
#include "scene/shadows/SunShadowSplits.h"
#include "scene/shadows/ShadowLights.h"

class LightsTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    FreeLevelMapContents(LevelMaps[0]);
    DynamicLightCount = 0;
    QueuedLightCount = 0;
    InitDynamicLights();
    ClearAttachments();
    ShadowLights.clear();
    PassState.ambient = 0;
    PassState.shaderLighting = 1;
    for (float& e : CameraState.eye) e = 0;
    SunLightIndex = -1;
    EngineSrand(1);
  }
  // An enabled steady light appended to the main list.
  static WorldLight& AddLight(uint8_t kind, float x, float y, float z, float start, float end,
                              float grey = 0.2f) {
    auto l = std::make_unique<WorldLight>(ZeroWorldLight());
    l->Enabled = 1;
    l->LightKind = kind;
    l->EffectKind = -1;
    l->Position[0] = x;
    l->Position[1] = y;
    l->Position[2] = z;
    l->AttenStart = start;
    l->AttenEnd = end;
    l->UsesAttenuation = kind != 1;
    l->RangeSq = end * end;
    for (float& c : l->BaseColour) c = grey;
    WorldLightList().push_back(std::move(l));
    return *WorldLightList().back();
  }
};

// The demo level in the deferred frame on gl, checked on read-back pixels:
// the warm lamp casts shadow-map shadows, so the crate standing between it
// and the floor keeps the lamp's light off the floor behind it, while the
// floor beside the shadow (as far from the lamp) stays lit. Each floor pixel
// is compared with the same frame with the lamp's shadows off, with the
// crate hidden and with the lamp switched off; once with the lamp as the
// omni light it is (its distance cube) and once made a spot light looking
// down (its depth map, projected by the spot light pass).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "../../tools/DemoModels.h"
#include "DemoLevelGame.h"
#include "core/PhysicsSwitch.h"
#include "core/ConsoleVars.h"
#include "persons/models/ModelTable.h"
#include "platform/d3d9/d3d9_testing.h"
#include "device/DeferredEffects.h"
#include "device/EffectSets.h"
#include "scene/FixedFrame.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"
#include "scene/ShaderFrame.h"
#include "scene/shadows/ShadowLights.h"
#include "scene/shadows/ShadowMaps.h"
#include "device/TextureTables.h"
#include "world/WorldLights.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"
#include "world/TriggerActions.h"

namespace {

class ShadowedDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!demo.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(demo.device, nullptr);
    demo.game.MakeFolders({"models", "models/props", "persons"});
    ASSERT_TRUE(demo.WriteLevel({"shdrs.psh", "level.fxh", "grass.fxh", "deffered.psh", "shadowmaps.psh"}));
    ASSERT_TRUE(demo.game.WriteFiles(demomodels::Files()));
    LoadLevel("levels/demo.txt", 1);
    // The level objects stand where they are placed (the physics set-up
    // gives them their placement matrices; no physics world runs here).
    const uint8_t physics = PhysicsEnabledFlag.load();
    PhysicsEnabledFlag = 1;
    InitNakModelWorldMatrices();
    PhysicsEnabledFlag = physics;
    DemoLevelGame::FrameStates();
    ASSERT_TRUE(demo.CreateFrameObjects());
    // No texture files here: every map material gets a mid-grey texture, so
    // that the pixels show the light alone.
    ASSERT_TRUE(demo.SolidMaterials(0xFF808080u));
  }
  void TearDown() override { demo.Close(); }
  // Red of the middle pixel of one frame looking straight down at (x, z) of
  // the floor from 300 above.
  int FloorRed(float x, float z) {
    const uint32_t pixel = demo.FloorPixel(x, z);
    if (demo.width != 64u || demo.pixels.size() < 64u * 48u) return -1;
    return int((pixel >> 16) & 255);
  }
  static int32_t LightAt(const std::array<float, 3>& position) {
    const WorldLightRows& lights = WorldLightList();
    for (size_t i = 0; i < lights.size(); ++i) {
      const WorldLight* l = lights[i].get();
      if (l && l->Position[0] == position[0] && l->Position[1] == position[1] && l->Position[2] == position[2])
        return int32_t(i);
    }
    return -1;
  }
  static int32_t Crate() {
    for (size_t i = 0; i < NakModels.rows.size(); ++i) {
      const ModelRecord* m = GetModel(NakModels.rows[i].model);
      if (m && m->file == demomodels::kCrateModel) return int32_t(i);
    }
    return -1;
  }

  // The lamp at (-300, 150, 200), the crate 80 high over x -290..-210 and
  // z 210..290: the ray from the lamp to the first point passes through the
  // crate; the second lies as far from the lamp on its other side. Each
  // point is drawn with the lamp's shadows, without them, with the crate
  // hidden and with the lamp off.
  void ExpectCrateShadow(int32_t index, int32_t crate) {
    WorldLight& light = *WorldLightList()[size_t(index)];
    struct Point {
      const char* name;
      float x, z;
      bool behindCrate;
    };
    const Point points[] = {{"behind the crate", -180.0f, 320.0f, true},
                            {"beside the shadow", -420.0f, 80.0f, false}};
    for (const Point& p : points) {
      SCOPED_TRACE(p.name);
      const int shadowed = FloorRed(p.x, p.z);
      const LightShadow* s = ShadowOfLight(index);
      ASSERT_NE(s, nullptr) << "the lamp drew no shadow map";
      EXPECT_GT(s->casterDraws, 0u);
      light.ShadowMode = 0;
      const int plain = FloorRed(p.x, p.z);
      EXPECT_EQ(ShadowOfLight(index), nullptr);
      light.ShadowMode = 1;
      NakModels.rows[size_t(crate)].visible = 0;
      const int withoutCrate = FloorRed(p.x, p.z);
      NakModels.rows[size_t(crate)].visible = 1;
      light.Enabled = 0;
      const int unlit = FloorRed(p.x, p.z);
      light.Enabled = 1;

      // The lamp reaches the point in the unshadowed frames.
      EXPECT_GT(plain - unlit, 15) << "plain " << plain << " unlit " << unlit;
      EXPECT_NEAR(withoutCrate, plain, 2);
      if (p.behindCrate)
        EXPECT_NEAR(shadowed, unlit, 2) << "the crate's shadow keeps the lamp off";
      else
        EXPECT_NEAR(shadowed, plain, 2) << "the floor beside the shadow stays lit";
    }
  }

  // The warm lamp's index, with the crate among its casters.
  void FindLampAndCrate(int32_t* index, int32_t* crate) {
    ASSERT_EQ(LevelMaps[0].loaded, 1);
    const demolevel::PointLight lamp = demolevel::PointLights()[0];
    ASSERT_EQ(lamp.shadowMode, 1);
    *index = LightAt(lamp.position);
    ASSERT_GE(*index, 0);
    ASSERT_EQ(WorldLightList()[size_t(*index)]->ShadowMode, 1);
    *crate = Crate();
    ASSERT_GE(*crate, 0) << "the crate did not load";
    ASSERT_LT(size_t(*index), ShadowLights.size());
    const std::vector<int32_t>& casters = ShadowLights[size_t(*index)].Casters;
    ASSERT_NE(std::find(casters.begin(), casters.end(), *crate), casters.end());
  }

  DemoLevelGame demo;
};

// The omni lamp: its distance cube, the faces in view drawn.
TEST_F(ShadowedDemo, CrateShadowsTheFloorBehindItFromTheWarmLamp) {
  int32_t index = -1, crate = -1;
  FindLampAndCrate(&index, &crate);
  if (HasFatalFailure()) return;
  ExpectCrateShadow(index, crate);
}

// The same lamp made a spot light looking straight down with a cone of 120
// degrees: its depth map along the cone.
TEST_F(ShadowedDemo, CrateShadowsTheFloorUnderTheLampAsASpotLight) {
  int32_t index = -1, crate = -1;
  FindLampAndCrate(&index, &crate);
  if (HasFatalFailure()) return;
  WorldLight& light = *WorldLightList()[size_t(index)];
  light.LightKind = 2;
  light.Direction[0] = light.Direction[2] = 0.0f;
  light.Direction[1] = 1.0f;  // reversed: down
  light.CosOuter = 0.5f;
  light.CosInner = 0.6f;
  light.InitialAttenEnd = light.AttenEnd;
  ExpectCrateShadow(index, crate);
  FloorRed(-180.0f, 320.0f);
  const LightShadow* s = ShadowOfLight(index);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->omni);
}

}  // namespace

// The demo level in the deferred frame on gl, checked on read-back pixels:
// the warm lamp casts shadow-map shadows, so the crate standing between it
// and the floor keeps the lamp's light off the floor behind it, while the
// floor beside the shadow (as far from the lamp) stays lit. Each floor pixel
// is compared with the same frame with the lamp's shadows off, with the
// crate hidden and with the lamp switched off; once with the lamp as the
// omni light it is (its distance cube) and once made a spot light looking
// down (its depth map, projected by the spot light pass).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "../../tools/DemoLevel.h"
#include "../../tools/DemoModels.h"
#include "FrameTestDevice.h"
#include "LUA/LogMgr.h"
#include "PhysX/PhysicsSwitch.h"
#include "TestFiles.h"
#include "core/ConsoleVars.h"
#include "persons/ModelTable.h"
#include "platform/d3d9/d3d9_testing.h"
#include "render/DeferredEffects.h"
#include "render/EffectSets.h"
#include "render/FixedFrame.h"
#include "render/InitAppRender.h"
#include "render/RenderSurfaces.h"
#include "render/ShaderFrame.h"
#include "render/ShadowLights.h"
#include "render/ShadowMaps.h"
#include "render/TextureTables.h"
#include "render/WorldLights.h"
#include "world/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"
#include "world/TriggerActions.h"

namespace {

class ShadowedDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
    device = gl.device;
    char cwd[4096];
    oldDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    for (const char* folder : {"maps", "levels", "pshaders", "models", "models/props", "persons"})
      mkdir(folder, 0755);
    log = std::make_unique<LogMgr>(dir.path() + "/scripts.html");
    ASSERT_TRUE(demolevel::WriteDemoLevel(dir.path()));
    for (const auto& file : demomodels::Files())
      ASSERT_TRUE(testfiles::WriteFile(file.first, std::string(file.second.begin(), file.second.end())));
    for (const char* part : {"shdrs.psh", "level.fxh", "grass.fxh", "deffered.psh", "shadowmaps.psh"})
      ASSERT_TRUE(testfiles::WriteFile(std::string("pshaders/") + part,
                                       testfiles::ReadFile(std::string(ENGINE_SOURCE_DIR) + "/demo/pshaders/" + part)));
    LoadLevel("levels/demo.txt", 1);
    // The level objects stand where they are placed (the physics set-up
    // gives them their placement matrices; no physics world runs here).
    const uint8_t physics = PhysicsEnabledFlag.load();
    PhysicsEnabledFlag = 1;
    InitNakModelWorldMatrices();
    PhysicsEnabledFlag = physics;
    PlainFixedFrameStates();
    ScreenFade.mode = 0;
    ClearGlobalFlags();
    cv::deffered = 1;
    ScreenWidth = 64;
    ScreenHeight = 48;
    ScreenSizedTargets = 1;
    ScenePostprocessing = 1;
    CreateMainObjects();
    ASSERT_NE(SceneTarget, nullptr);
    LoadSceneEffects();
    LoadDeferredEffects();
    // No texture files here: every map material gets a mid-grey texture, so
    // that the pixels show the light alone.
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &grey, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(grey->LockRect(0, &lr, nullptr, 0), D3D_OK);
    *static_cast<uint32_t*>(lr.pBits) = 0xFF808080u;
    grey->UnlockRect(0);
    greyRecord.texture = grey;
    saved = TextureTable[kTextureTableSize - 1];
    TextureTable[kTextureTableSize - 1] = &greyRecord;
    for (MapMaterial& m : LevelMaps[0].materials) m.value792 = kTextureTableSize - 1;
  }
  void TearDown() override {
    if (grey) TextureTable[kTextureTableSize - 1] = saved;
    greyRecord.texture = nullptr;
    SafeRelease(grey);
    ClearEffectSet(SceneEffectSet);
    ClearEffectSet(DeferredEffectSet);
    ReleaseMainObjects();
    ScenePostprocessing = 0;
    for (LevelMap& m : LevelMaps) FreeLevelMapContents(m);
    if (!oldDir.empty()) EXPECT_EQ(chdir(oldDir.c_str()), 0);
    log.reset();
    gl.Close();
    cv::deffered = 0;
    MenuState = 1;
  }
  // Red of the middle pixel of one frame looking straight down at (x, z) of
  // the floor from 300 above.
  int FloorRed(float x, float z) {
    const float eye[3] = {x, 300.0f, z}, target[3] = {x, 0.0f, z};
    AimCamera(eye, target);
    EXPECT_EQ(RenderFrame(), 0);
    EXPECT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
    if (width != 64u || pixels.size() < 64u * 48u) return -1;
    return int((pixels[24u * width + 32u] >> 16) & 255);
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

  FrameTestDevice gl;
  IDirect3DDevice9* device = nullptr;
  testfiles::TempDir dir;
  std::string oldDir;
  std::unique_ptr<LogMgr> log;
  std::vector<uint32_t> pixels;
  UINT width = 0, height = 0;
  IDirect3DTexture9* grey = nullptr;
  ModelTextureRecord greyRecord{};
  ModelTextureRecord* saved = nullptr;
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

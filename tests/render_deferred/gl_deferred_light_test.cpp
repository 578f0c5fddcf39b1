// The demo level drawn by the shader path's frame in the deferred mode on gl,
// checked on read-back pixels: a point light of the demo level lights the
// floor under it through the chain's light passes - most under the lamp,
// less with distance as its attenuation and incidence say, nothing beyond
// its radius - over the baked light maps.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../../tools/DemoLevel.h"
#include "FrameTestDevice.h"
#include "LUA/LogMgr.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9_testing.h"
#include "render/DeferredEffects.h"
#include "render/InitAppRender.h"
#include "render/DeferredPasses.h"
#include "render/EffectSets.h"
#include "render/FixedFrame.h"
#include "render/LevelPass.h"
#include "render/RenderSurfaces.h"
#include "render/ShaderFrame.h"
#include "render/TextureTables.h"
#include "render/WorldLights.h"
#include "world/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"

namespace {

class DeferredDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
    device = gl.device;
    char cwd[4096];
    oldDir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    mkdir("maps", 0755);
    mkdir("levels", 0755);
    mkdir("pshaders", 0755);
    log = std::make_unique<LogMgr>(dir.path() + "/scripts.html");
    ASSERT_TRUE(demolevel::WriteDemoLevel(dir.path()));
    for (const char* part : {"shdrs.psh", "level.fxh", "grass.fxh", "deffered.psh"})
      ASSERT_TRUE(testfiles::WriteFile(std::string("pshaders/") + part,
                                       testfiles::ReadFile(std::string(ENGINE_SOURCE_DIR) + "/demo/pshaders/" + part)));
    LoadLevel("levels/demo.txt", 1);
    PlainFixedFrameStates();
    ScreenFade.mode = 0;
    ClearGlobalFlags();
    cv::deffered = 1;  // the shader path in its deferred mode
    // The scene goes to the scene target and the final composite brings it
    // over the back buffer, as in the game.
    ScreenWidth = 64;
    ScreenHeight = 48;
    ScreenSizedTargets = 1;
    ScenePostprocessing = 1;
    CreateMainObjects();
    ASSERT_NE(SceneTarget, nullptr);
    LoadSceneEffects();
    LoadDeferredEffects();
    // The test folder has no texture files: the materials get a mid-grey
    // one, so that the pixels show the light alone and do not saturate.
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
  // One frame looking straight down at (x, z) of the floor from 300 above;
  // the pixel in the middle of the view.
  uint32_t FloorPixel(float x, float z) {
    const float eye[3] = {x, 300.0f, z}, target[3] = {x, 0.0f, z};
    AimCamera(eye, target);
    EXPECT_EQ(RenderFrame(), 0);
    EXPECT_TRUE(d3d9::ReadBackBuffer(device, pixels, &width, &height));
    if (width != 64u || pixels.size() < 64u * 48u) return 0;
    return pixels[24u * width + 32u];
  }
  // The demo light at `position` in the world-light list.
  static WorldLight* LightAt(const std::array<float, 3>& position) {
    for (auto& l : WorldLightList())
      if (l && l->Position[0] == position[0] && l->Position[1] == position[1] && l->Position[2] == position[2])
        return l.get();
    return nullptr;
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

int Channel(uint32_t c, int i) { return int((c >> (16 - 8 * i)) & 255); }

TEST_F(DeferredDemo, PointLightLightsTheFloorUnderItWithItsAttenuation) {
  ASSERT_EQ(LevelMaps[0].loaded, 1);
  ASSERT_NE(DeferredEffectSet.effects[0], nullptr) << "the demo's deferred effect did not load";
  const demolevel::PointLight lamp = demolevel::PointLights()[0];  // the warm lamp, first room
  WorldLight* light = LightAt(lamp.position);
  ASSERT_NE(light, nullptr);
  ASSERT_FLOAT_EQ(light->AttenStart, lamp.nearDistance);
  ASSERT_FLOAT_EQ(light->AttenEnd, lamp.farDistance);

  // Floor points at growing distances from the point under the lamp (towards
  // the room's middle, away from the other lamp), the last beyond the radius.
  const float offsets[] = {0, 100, 200, 300};
  std::vector<float> added;
  for (float r : offsets) {
    SCOPED_TRACE(r);
    const float x = lamp.position[0] + r * 0.6f, z = lamp.position[2] - r * 0.8f;
    const uint32_t lit = FloorPixel(x, z);
    EXPECT_EQ(light->VisibleThisFrame, 1);
    light->Enabled = 0;  // a switched-off light takes no pass
    const uint32_t unlit = FloorPixel(x, z);
    EXPECT_EQ(light->VisibleThisFrame, 0);
    light->Enabled = 1;

    // What the pass adds: grey x colour x cosine x attenuation.
    const float dx = lamp.position[0] - x, dy = lamp.position[1], dz = lamp.position[2] - z;
    const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float factor = (dy / dist) * LightPassAttenuation(*light, dist);
    for (int i = 0; i < 3; ++i) {
      const float want = 128.0f / 255.0f * light->CurrentColour[i] * factor * 255.0f;
      EXPECT_NEAR(Channel(lit, i) - Channel(unlit, i), want, 6.0f)
          << "channel " << i << std::hex << " lit " << lit << " unlit " << unlit;
    }
    added.push_back(float(Channel(lit, 0) - Channel(unlit, 0)));
  }
  // Brightest under the lamp, falling off, nothing beyond the radius.
  EXPECT_GT(added[0], 60.0f);
  EXPECT_GT(added[0], added[1] + 10);
  EXPECT_GT(added[1], added[2] + 10);
  EXPECT_NEAR(added[3], 0.0f, 2.0f);
}

}  // namespace

// The demo level's beam of light (a placed volumetric light model hanging
// from the first room's lamp) drawn by the shader path's deferred frame on
// gl, with the demo's own effects file: the beam adds light where it stands
// and nowhere else, is never drawn as a surface by the map model pass, and a
// frame without it looks as a frame without the pass.
#include <gtest/gtest.h>

#include <vector>

#include "../../tools/DemoEffects.h"
#include "DemoLevelGame.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "persons/models/MapModelData.h"
#include "persons/models/ModelTable.h"
#include "platform/d3d9/d3d9_testing.h"
#include "platform/d3dx/d3dx_tex.h"
#include "device/DeferredEffects.h"
#include "device/EffectSets.h"
#include "scene/FixedFrame.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"
#include "scene/SceneSetup.h"
#include "scene/ShaderFrame.h"
#include "device/TextureTables.h"
#include "scene/lights/VolumetricLights.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/LevelTrigger.h"
#include "world/MapModels.h"
#include "world/TriggerActions.h"

namespace {

constexpr int kNoiseSlot = 15;

class VolumetricDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!demo.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
    device = demo.device;
    ASSERT_NE(device, nullptr);
    demo.game.MakeFolders({"textures", "textures/eff", "models", "models/props"});
    ASSERT_TRUE(demo.WriteLevel({"shdrs.psh", "level.fxh", "grass.fxh", "deffered.psh", "effects.psh"}));
    ASSERT_TRUE(demo.game.WriteFiles(demoeffects::Files()));
    savedFog = cv::fog;
    savedFogDef = cv::fog_def;
    cv::fog = cv::fog_def = 0;
    LoadLevel("levels/demo.txt", 1);
    DemoLevelGame::FrameStates();
    // The HDR composite: the pass draws over the frame (without it, into the
    // scene copy).
    savedHdr = HdrEffects;
    HdrEffects = 1;
    cv::hdr = 1;
    ASSERT_TRUE(demo.CreateFrameObjects());
    LoadMiscEffects();
    const std::vector<uint8_t> noise = demoeffects::NoiseTexture();
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(device, noise.data(), UINT(noise.size()), &FixedTextures[kNoiseSlot]),
              D3D_OK);
  }
  void TearDown() override {
    SafeRelease(FixedTextures[kNoiseSlot]);
    demo.Close();
    HdrEffects = savedHdr;
    cv::fog = savedFog;
    cv::fog_def = savedFogDef;
  }
  MapModelInstance* Beam() {
    for (MapModelInstance& m : LevelMaps[0].mapModels) {
      const ModelRecord* r = GetModel(m.stored.modelIndex);
      if (r && r->VolumetricKind != 0) return &m;
    }
    return nullptr;
  }
  // A frame from beside the first room, looking at the beam from the side.
  std::vector<uint32_t> Frame() {
    const demolevel::PointLight lamp = demolevel::PointLights()[0];
    const float eye[3] = {lamp.position[0], 90.0f, lamp.position[2] - 330.0f};
    const float target[3] = {lamp.position[0], 90.0f, lamp.position[2]};
    const std::vector<uint32_t>& pixels = demo.Frame(eye, target);
    EXPECT_EQ(demo.width, 64u);
    return pixels;
  }
  static int Sum(uint32_t c) { return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255); }

  DemoLevelGame demo;
  IDirect3DDevice9* device = nullptr;
  uint8_t savedFog = 0, savedFogDef = 0, savedHdr = 0;
};

TEST_F(VolumetricDemo, BeamAddsLightWhereItStands) {
  ASSERT_EQ(LevelMaps[0].loaded, 1);
  ASSERT_NE(MiscEffectSet.effects[0], nullptr) << "the demo's effects file did not load";
  for (const char* technique : {"VolLightBackFacesOnePass", "VolLightBackFacesNoNoiseOnePass", "VolLightNMap"})
    EXPECT_NE(MiscEffectSet.effects[0]->GetTechniqueByName(technique), nullptr) << technique;
  MapModelInstance* beam = Beam();
  ASSERT_NE(beam, nullptr) << "the demo level places the beam";
  const MapModelModelData* data = GetMapModelData(beam->stored.modelIndex);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->renderToTexture, 1) << "a light volume is not drawn as a surface";

  const std::vector<uint32_t> with = Frame();
  ASSERT_EQ(with.size(), 64u * 48u);
  beam->stored.enabled = 0;
  const std::vector<uint32_t> without = Frame();
  ASSERT_EQ(without.size(), with.size());
  beam->stored.enabled = 1;

  // The middle column of the view runs down the beam's axis: below the
  // lamp (centre row) it is brighter with the beam; every pixel is at least
  // as bright (the pass only adds); the corners are untouched.
  int brighter = 0;
  for (size_t i = 0; i < with.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      const int a = int((with[i] >> (8 * k)) & 255), b = int((without[i] >> (8 * k)) & 255);
      ASSERT_GE(a, b) << "pixel " << i << " channel " << k;
    }
    if (Sum(with[i]) > Sum(without[i]) + 6) ++brighter;
  }
  const int centre = Sum(with[30u * 64u + 32u]) - Sum(without[30u * 64u + 32u]);
  EXPECT_GT(centre, 30) << std::hex << with[30u * 64u + 32u] << " " << without[30u * 64u + 32u];
  EXPECT_GT(brighter, 40) << "the beam covers a patch of the view";
  for (size_t corner : {size_t(0), size_t(63), size_t(47u * 64u), size_t(47u * 64u + 63u)})
    EXPECT_EQ(with[corner], without[corner]) << "corner " << corner;
  // Soft: the beam is no solid block; its edge is dimmer than its middle.
  const int edge = Sum(with[30u * 64u + 20u]) - Sum(without[30u * 64u + 20u]);
  EXPECT_LT(edge, centre);
}

// Once the beam is switched off the frame is the frame of a level without
// volumetric models: a second frame is the same as the first (the pass left
// no state behind that changes the frame after it).
TEST_F(VolumetricDemo, FrameWithoutTheBeamIsSteady) {
  MapModelInstance* beam = Beam();
  ASSERT_NE(beam, nullptr);
  beam->stored.enabled = 0;
  const std::vector<uint32_t> first = Frame();
  EXPECT_EQ(VolumetricPass.begun, 0);
  const std::vector<uint32_t> second = Frame();
  EXPECT_EQ(first, second);
}

}  // namespace

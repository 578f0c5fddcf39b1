// The demo level drawn by the shader path's frame on gl, checked on
// read-back pixels: the floors show their baked light maps, and a closed
// zone portal around the second room hides that room until its game
// variable opens it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "DemoLevelGame.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "platform/d3d9/d3d9_testing.h"
#include "scene/FixedFrame.h"
#include "device/EffectSets.h"
#include "scene/MapBatches.h"
#include "scene/LevelPass.h"
#include "scene/ShaderFrame.h"
#include "device/TextureTables.h"
#include "scene/visibility/ZonePortals.h"
#include "app/LevelLoad.h"
#include "world/LevelMapFile.h"
#include "world/LevelTrigger.h"
#include "world/SceneRecords.h"
#include "world/TriggerActions.h"

namespace {

class ShaderFrameDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!demo.Open(64, 48)) GTEST_SKIP() << GlTestDevice::kNoGL;
    ASSERT_NE(demo.device, nullptr);
    device = demo.device;
    ASSERT_TRUE(demo.WriteLevel({}));
    LoadLevel("levels/demo.txt", 1);
    DemoLevelGame::FrameStates();
  }
  void TearDown() override {
    ZonePortalRecords.clear();
    ClearGlobalFlags();
    demo.Close();
  }
  // One frame looking straight down at (x, z) of the floor from 300 above;
  // the pixel in the middle of the view.
  uint32_t FloorPixel(float x, float z) { return demo.FloorPixel(x, z); }

  DemoLevelGame demo;
  IDirect3DDevice9* device = nullptr;
};

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8) {
    const int d = int((a >> s) & 255) - int((b >> s) & 255);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

uint32_t Want(float x, float z) {
  const std::array<float, 3> light = compileddemo::BakedLight({x, 0.0f, z}, {0, 1, 0});
  uint32_t want = 0xFF000000u;
  for (int i = 0; i < 3; ++i) want |= uint32_t(std::min(1.0f, light[i]) * 255.0f) << (16 - 8 * i);
  return want;
}

int Brightness(uint32_t c) { return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255); }

// Through the shader path the floors show the light the baker computed
// there: bright under the lamps, dim in the unlit corners, never black;
// with the demo's scene effect file loaded the level goes through its
// light-mapped pass, without it through the plain level drawing.
TEST_F(ShaderFrameDemo, FloorsShowTheirBakedLightMaps) {
  ASSERT_EQ(LevelMaps[0].loaded, 1);
  for (bool shipped : {false, true}) {
  SCOPED_TRACE(shipped ? "shipped scene effect" : "no scene effect");
  if (shipped) {
    ASSERT_TRUE(demo.game.CopyDemoSceneEffect());
    LoadSceneEffects();
    ASSERT_TRUE(LevelPassAvailable());
    // The test folder has no texture files: the materials get a white one,
    // so that the pixels show the light maps alone, as without the effect.
    ASSERT_TRUE(demo.SolidMaterials(0xFFFFFFFFu));
  }
  const struct {
    const char* name;
    float x, z;
  } cases[] = {{"under the warm lamp", -300, 200},
               {"under the cool lamp", 300, 350},
               {"first room's far corner", -460, 460},
               {"second room's near corner", 40, 40}};
  std::vector<int> brightness;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t pixel = FloorPixel(c.x, c.z);
    EXPECT_TRUE(Near(pixel, Want(c.x, c.z), 8)) << std::hex << pixel << " want " << Want(c.x, c.z);
    EXPECT_GT(Brightness(pixel), 3 * 0x30) << std::hex << pixel;
    brightness.push_back(Brightness(pixel));
  }
  EXPECT_GT(std::min(brightness[0], brightness[1]), std::max(brightness[2], brightness[3]) + 200);
  EXPECT_GT(MapBatchPrimitives(LevelMaps[0], 0) + MapBatchPrimitives(LevelMaps[0], 1), 0u);
  }
  demo.RestoreMaterials();
  ClearEffectSet(SceneEffectSet);
}

// A zone portal whose box holds the second room (x 0..500, z 0..500) with
// the condition "variable 5 at least 3": while it is closed the room's floor
// is not drawn (the frame's black shows through); setting the variable opens
// the portal and the room is drawn again, and stays drawn.
TEST_F(ShaderFrameDemo, ClosedZonePortalHidesTheRoomBehindIt) {
  ASSERT_EQ(LevelMaps[0].loaded, 1);
  ZonePortalRecords.assign(1, ZonePortalRecord());
  ZonePortalRecord& p = ZonePortalRecords[0];
  auto set = [&](size_t off, float x, float y, float z) {
    p.SetF32(off, x);
    p.SetF32(off + 4, y);
    p.SetF32(off + 8, z);
  };
  set(zoneportal::kPosition, 250, 0, 250);
  set(zoneportal::kCornerA, -255, -10, -255);
  set(zoneportal::kCornerB, 255, 450, 255);
  p.SetU8(zoneportal::kConditions, 2);
  p.SetI32(zoneportal::kConditions + 4, 5);
  p.SetI32(zoneportal::kConditions + 8, 3);
  BuildZonePortalBoxes();

  const uint32_t hidden = FloorPixel(300, 350);
  EXPECT_EQ(ClosedZonePortalCount(), 1);
  EXPECT_EQ(p.U8(zoneportal::kInView), 1);
  EXPECT_LT(Brightness(hidden), 3 * 0x10) << std::hex << hidden;
  // The first room, outside the box, is drawn as ever.
  const uint32_t firstRoom = FloorPixel(-300, 200);
  EXPECT_TRUE(Near(firstRoom, Want(-300, 200), 8)) << std::hex << firstRoom;
  EXPECT_EQ(p.U8(zoneportal::kInView), 0);  // the second room is out of this view

  GlobalFlags[5] = 3;
  const uint32_t shown = FloorPixel(300, 350);
  EXPECT_EQ(p.U8(zoneportal::kOpen), 1);
  EXPECT_TRUE(Near(shown, Want(300, 350), 8)) << std::hex << shown;
  GlobalFlags[5] = 0;
  EXPECT_TRUE(Near(FloorPixel(300, 350), Want(300, 350), 8));
}

}  // namespace

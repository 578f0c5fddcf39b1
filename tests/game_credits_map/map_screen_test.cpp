// The map screen: where the marker goes for a camera position, the blink, the
// first frame's texture load (and its end without a view map), and the keys
// that show and hide it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "GameDir.h"
#include "NullTestDevice.h"
#include "TextureFiles.h"
#include "app/MapScreenKeys.h"
#include "base/log/StartupLog.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "device/TextureTables.h"
#include "device/video/Video.h"
#include "game/Interface.h"
#include "game/screens/MapScreen.h"
#include "platform/win32/window.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelText.h"

namespace {

// World corners as the level stores them (x, z) and the picture's corners.
const float kWorldLT[2] = {-500.0f, 500.0f};
// The world corners span 1000 units in x and 500 in z, with z falling towards the bottom of the
// picture. The picture's 800 by 400 pixels therefore give 800 / 1000 = 400 / 500 = 0.8 pixels a
// unit on both axes.
const float kWorldRB[2] = {500.0f, 0.0f};
// Picture corners are in a 1024 by 768 layout; the marker is scaled from there to the real screen
// size.
const float kPicLT[2] = {112.0f, 140.0f};
const float kPicRB[2] = {912.0f, 540.0f};

// At the left-top corner both offsets are zero, so the vertical shortening drops out and only the
// screen scaling is left. At 1920 x 1080 the corner lands at 112 * 1.875 = 210 and 140 * 1.40625 =
// 196.875, each axis scaled by itself.
TEST(MapMarkerTest, TheCameraAtTheWorldCornerSitsOnThePictureCorner) {
  const struct {
    float width, height;
  } screens[] = {{1024, 768}, {2048, 1536}, {1920, 1080}};
  for (const auto& s : screens) {
    float at[2] = {-1, -1};
    ASSERT_TRUE(MapMarkerPosition(kWorldLT, kWorldRB, kPicLT, kPicRB, -500.0f, 500.0f, s.width, s.height, at));
    EXPECT_FLOAT_EQ(at[0], 112.0f * s.width / 1024.0f) << s.width;
    EXPECT_FLOAT_EQ(at[1], 140.0f * s.height / 768.0f) << s.height;
  }
}

// Each offset is the absolute distance from the left-top corner times the picture scale. Camera
// (0, 250) is 500 units across and 250 down: 112 + 500 * 0.8 = 512, and 140 + 250 * 0.8 * 0.68 =
// 276.
TEST(MapMarkerTest, OffsetsScaleToThePictureWithTheVerticalOneShortened) {
  const struct {
    float cameraX, cameraZ, x, y;
  } cases[] = {
      // 0.8 picture pixels a world unit across; 0.8 x 0.68 down.
      {500.0f, 0.0f, 912.0f, 140.0f + 400.0f * 0.68f},
      {0.0f, 250.0f, 512.0f, 140.0f + 200.0f * 0.68f},
      {-300.0f, 200.0f, 272.0f, 140.0f + 240.0f * 0.68f},
      // Outside the corners: no clamping, and mirrored by the absolute
      // values (100 units beyond the left-top corner land where 100 units
      // inside it do).
      {-600.0f, 600.0f, 192.0f, 140.0f + 80.0f * 0.68f},
      {900.0f, -300.0f, 1232.0f, 140.0f + 640.0f * 0.68f},
  };
  for (const auto& c : cases) {
    float at[2];
    ASSERT_TRUE(MapMarkerPosition(kWorldLT, kWorldRB, kPicLT, kPicRB, c.cameraX, c.cameraZ, 1024, 768, at));
    EXPECT_NEAR(at[0], c.x, 1e-3) << c.cameraX << ", " << c.cameraZ;
    EXPECT_NEAR(at[1], c.y, 1e-3) << c.cameraX << ", " << c.cameraZ;
  }
}

// The scale depends on the distance between the world corners, so a zero or non-finite distance
// has to be refused. One bad axis is enough, as the shared x and shared z cases show.
TEST(MapMarkerTest, ADegenerateCalibrationGivesNoMarker) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    float lt[2], rb[2];
  } cases[] = {
      {"no calibration at all", {0, 0}, {0, 0}},
      {"corners share an x", {100, 0}, {100, 500}},
      {"corners share a z", {-500, 40}, {500, 40}},
      {"an infinite corner", {-inf, 500}, {500, 0}},
      {"a corner that is not a number", {-500, nan}, {500, 0}},
  };
  for (const auto& c : cases) {
    float at[2] = {-7, -7};
    EXPECT_FALSE(MapMarkerPosition(c.lt, c.rb, kPicLT, kPicRB, 10.0f, 10.0f, 1024, 768, at)) << c.name;
    // The preset -7 must survive a refused call, so no infinity or NaN reaches the output's x.
    EXPECT_EQ(at[0], -7) << c.name;
  }
  float at[2];
  EXPECT_FALSE(MapMarkerPosition(kWorldLT, kWorldRB, kPicLT, kPicRB, nan, 0.0f, 1024, 768, at))
      << "a camera that is not a number";
}

// A step past either end is cut to the end and turns the direction: 0.98 + 0.05 would be 1.03, so
// alpha becomes 1 and starts to fall. The two rows with a zero step show that merely standing on
// an end does not turn it.
TEST(MapBlinkTest, AlphaStepsAndTurnsAtBothEnds) {
  const struct {
    float alpha;
    uint8_t falling;
    float step, alphaAfter;
    uint8_t fallingAfter;
  } cases[] = {
      {0.5f, 0, 0.05f, 0.55f, 0}, {0.5f, 1, 0.05f, 0.45f, 1}, {0.98f, 0, 0.05f, 1.0f, 1},
      {0.02f, 1, 0.05f, 0.0f, 0}, {1.0f, 0, 0.0f, 1.0f, 0},  {0.0f, 1, 0.0f, 0.0f, 1},
  };
  for (const auto& c : cases) {
    MapBlinkState b{c.alpha, c.falling};
    StepMapBlink(b, c.step);
    EXPECT_NEAR(b.alpha, c.alphaAfter, 1e-6) << c.alpha << " " << int(c.falling);
    EXPECT_EQ(b.falling, c.fallingAfter) << c.alpha << " " << int(c.falling);
  }
  // At 30 frames a second (step 0.05) a swing from 0 to 1 takes 20 frames.
  MapBlinkState b{0.0f, 0};
  int frames = 0;
  while (!b.falling && frames < 100) {
    StepMapBlink(b, 0.05f);
    ++frames;
  }
  // Twenty float additions of 0.05 may end just short of 1, which puts the turn one frame later.
  // The cut to the end still makes the final alpha exactly 1.
  EXPECT_NEAR(frames, 20, 1);
  EXPECT_EQ(b.alpha, 1.0f);
}

// The key handling and the drawing work on globals, so each test starts from the same in-play
// state: a level loaded, nothing open over it and the map hidden.
class MapScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game.entered());
    CreateStartupLog();
    ScreenWidth = 1024.0f;
    ScreenHeight = 768.0f;
    ASSERT_EQ(null.Open(NullTestDevice::Params(1024, 768)), D3D_OK);
    RenderDevice.device = null.device;
    // -1 marks an empty slot; TearDown and the tests recognise a loaded picture by an index of 0
    // or more.
    for (int32_t& slot : InterfaceTextureIndices) slot = -1;
    LevelSettings.viewMap[0] = 0;
    MapScreenState = 0;
    MenuState = 0;
    PageScreen = 0;
    VideoPlaying = 0;
    ConsoleOpen = 0;
    LevelLoaded = 1;
    LevelStartPending = 0;
    // With a factor of 1 a blink step is 0.05, which the first-frame test counts on.
    FrameFactor = 1.0f;
  }
  void TearDown() override {
    for (int32_t& slot : InterfaceTextureIndices) {
      if (slot >= 0) ReleaseModelTexture(slot);
      slot = -1;
    }
    MapScreenState = 0;
    LevelLoaded = 0;
    LevelSettings.viewMap[0] = 0;
    RenderDevice.device = nullptr;
  }
  // The view map's name must be set before the first DrawMapScreen, which loads the picture. A
  // failed ASSERT leaves only this helper, not the calling test.
  void WritePictures() {
    ASSERT_TRUE(game.Write("textures/maps/map.dds", texfiles::SolidArgbDds(16, 16, 0xFF806040u)));
    ASSERT_TRUE(game.Write("textures/maps/level_view.dds", texfiles::SolidArgbDds(16, 16, 0xFF30A030u)));
    std::snprintf(LevelSettings.viewMap, sizeof LevelSettings.viewMap, "%s", "textures/maps/level_view.dds");
  }

  testfiles::GameDir game;
  NullTestDevice null;
};

TEST_F(MapScreenTest, WithoutAViewMapTheFirstFrameHidesTheMapAgain) {
  ASSERT_TRUE(game.Write("textures/maps/map.dds", texfiles::SolidArgbDds(16, 16, 0xFF806040u)));
  ASSERT_TRUE(game.Write("textures/maps/broken.dds", "DDS not a picture"));
  // No VIEWMAP line, one naming a missing file, one naming a broken file.
  for (const char* name : {"", "textures/maps/none.dds", "textures/maps/broken.dds"}) {
    std::snprintf(LevelSettings.viewMap, sizeof LevelSettings.viewMap, "%s", name);
    // Tab is accepted even when the picture cannot be loaded; the failure shows only in the draw.
    // Each round needs the previous draw to have put the state back to 0, or this Tab would hide
    // the map instead of showing it.
    ASSERT_TRUE(MapScreenKeyDown(VK_TAB, false)) << name;
    ASSERT_EQ(MapScreenState, 1);
    DrawMapScreen();
    EXPECT_EQ(MapScreenState, 0) << name;
    EXPECT_EQ(InterfaceTextureIndices[kMapViewSlot], -1) << name;
  }
}

TEST_F(MapScreenTest, TheFirstFrameLoadsBothPicturesAndClosingReleasesThem) {
  WritePictures();
  MapScreenKeyDown(VK_TAB, false);
  MapBlink = MapBlinkState{0.5f, 0};
  DrawMapScreen();
  EXPECT_EQ(MapScreenState, 1);
  EXPECT_GE(InterfaceTextureIndices[kMapViewSlot], 0);
  EXPECT_GE(InterfaceTextureIndices[kMapBackdropSlot], 0);
  const LegacySprite* backdrop = GetLegacySprite(400);
  ASSERT_NE(backdrop, nullptr);
  EXPECT_EQ(backdrop->page, kMapBackdropSlot);
  EXPECT_EQ(backdrop->width, 1024);
  EXPECT_EQ(backdrop->height, 768);
  EXPECT_NEAR(MapBlink.alpha, 0.55f, 1e-6) << "one blink step a frame";
  const int32_t view = InterfaceTextureIndices[kMapViewSlot];
  DrawMapScreen();
  EXPECT_EQ(InterfaceTextureIndices[kMapViewSlot], view) << "loaded once";

  // Escape hides it (and the menu does not open).
  EXPECT_TRUE(MapScreenKeyDown(VK_ESCAPE, false));
  EXPECT_EQ(MapScreenState, 0);
  EXPECT_EQ(InterfaceTextureIndices[kMapViewSlot], -1);
  EXPECT_EQ(InterfaceTextureIndices[kMapBackdropSlot], -1);
  EXPECT_EQ(MenuState, 0);
}

TEST_F(MapScreenTest, TabTogglesOnlyInPlay) {
  WritePictures();
  // Tab shows, a held Tab's repeats do nothing, Tab again hides.
  EXPECT_TRUE(MapScreenKeyDown(VK_TAB, false));
  EXPECT_EQ(MapScreenState, 1);
  // Drawn once so that there are textures for the second Tab to release.
  DrawMapScreen();
  EXPECT_FALSE(MapScreenKeyDown(VK_TAB, true));
  EXPECT_EQ(MapScreenState, 1);
  EXPECT_TRUE(MapScreenKeyDown(VK_TAB, false));
  EXPECT_EQ(MapScreenState, 0);
  EXPECT_EQ(InterfaceTextureIndices[kMapViewSlot], -1);
  EXPECT_FALSE(MapScreenKeyDown(VK_ESCAPE, false)) << "Escape without the map is the menu's";

  struct Blocker {
    const char* name;
    void (*set)(bool on);
  };
  const Blocker blockers[] = {
      {"menu", [](bool on) { MenuState = on ? 1 : 0; }},
      {"page screen", [](bool on) { PageScreen = on ? 1 : 0; }},
      {"video", [](bool on) { VideoPlaying = on ? 1 : 0; }},
      {"console", [](bool on) { ConsoleOpen = on ? 1 : 0; }},
      {"no level", [](bool on) { LevelLoaded = on ? 0 : 1; }},
      {"level starting", [](bool on) { LevelStartPending = on ? 1 : 0; }},
  };
  for (const Blocker& b : blockers) {
    b.set(true);
    EXPECT_FALSE(MapScreenKeyDown(VK_TAB, false)) << b.name;
    EXPECT_EQ(MapScreenState, 0) << b.name;
    b.set(false);
  }
  // With the blockers cleared Tab works again, so the refusals above came from them and not from
  // leftover state.
  EXPECT_TRUE(MapScreenKeyDown(VK_TAB, false));
  EXPECT_EQ(MapScreenState, 1);
}

}  // namespace

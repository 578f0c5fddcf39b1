// The map screen: where its marker stands for a camera position, that a level
// without calibration draws no marker, the marker's blink, and that a level
// without a usable map picture closes the screen at its first frame.
#include <gtest/gtest.h>

#include <cstring>

#include "MenuTestGame.h"
#include "core/LoopState.h"
#include "game/Interface.h"
#include "game/MapScreen.h"
#include "world/LevelLoadEntry.h"
#include "world/LevelText.h"

namespace {

// World corners (stored negated) -100,-50 .. 100,50 on the picture's
// 100,100 .. 900,600.
MapCalibration Calibrated() {
  MapCalibration c;
  c.worldLeftTop[0] = -100.0f;
  c.worldLeftTop[1] = -50.0f;
  c.worldRightBottom[0] = 100.0f;
  c.worldRightBottom[1] = 50.0f;
  c.pictureLeftTop[0] = 100.0f;
  c.pictureLeftTop[1] = 100.0f;
  c.pictureRightBottom[0] = 900.0f;
  c.pictureRightBottom[1] = 600.0f;
  return c;
}

}  // namespace

TEST(MapMarker, StandsWhereTheCalibrationPutsTheCamera) {
  const struct {
    const char* name;
    float x, z, screenW, screenH, atX, atY;
  } cases[] = {
      {"left-top corner", -100.0f, -50.0f, 1024.0f, 768.0f, 100.0f, 100.0f},
      {"right-bottom corner (vertical offset x 0.68)", 100.0f, 50.0f, 1024.0f, 768.0f, 900.0f, 100.0f + 500.0f * 0.68f},
      {"double-size screen", -100.0f, -50.0f, 2048.0f, 1536.0f, 200.0f, 200.0f},
      {"outside, mirrored by the absolute values", -300.0f, -50.0f, 1024.0f, 768.0f, 900.0f, 100.0f},
  };
  for (const auto& c : cases) {
    float at[2] = {-1.0f, -1.0f};
    ASSERT_TRUE(MapMarkerPosition(Calibrated(), c.x, c.z, c.screenW, c.screenH, at)) << c.name;
    EXPECT_FLOAT_EQ(at[0], c.atX) << c.name;
    EXPECT_FLOAT_EQ(at[1], c.atY) << c.name;
  }
}

TEST(MapMarker, NoMarkerWithoutCalibration) {
  MapCalibration none;
  MapCalibration sameX = Calibrated();
  sameX.worldRightBottom[0] = sameX.worldLeftTop[0];
  MapCalibration sameZ = Calibrated();
  sameZ.worldRightBottom[1] = sameZ.worldLeftTop[1];
  for (const MapCalibration* c : {&none, &sameX, &sameZ}) {
    float at[2] = {7.0f, 7.0f};
    EXPECT_FALSE(MapMarkerPosition(*c, 10.0f, 10.0f, 1024.0f, 768.0f, at));
    EXPECT_EQ(at[0], 7.0f);
  }
}

TEST(MapMarker, BlinksFromDarkToFullInTwentyFramesAndBack) {
  MapBlink blink;
  // Counts the steps until the direction turns; the alpha is clamped there.
  auto swing = [&blink](uint8_t from) {
    int steps = 0;
    while (blink.falling == from && steps < 100) {
      blink.Step(1.0f);
      ++steps;
    }
    return steps;
  };
  const int up = swing(0);
  EXPECT_TRUE(up == 20 || up == 21) << up;
  EXPECT_FLOAT_EQ(blink.alpha, 1.0f);
  const int down = swing(1);
  EXPECT_TRUE(down == 20 || down == 21) << down;
  EXPECT_FLOAT_EQ(blink.alpha, 0.0f);
  // Twice the frame factor (15 frames a second) halves the frames.
  blink = MapBlink{};
  for (int i = 0; i < 5; ++i) blink.Step(2.0f);
  EXPECT_NEAR(blink.alpha, 0.5f, 1e-5f);
}

class MapScreen : public menutest::MenuGame {
 protected:
  void TearDown() override {
    MapScreenState = 0;
    ReleaseMapScreen();
    LevelSettings.viewMap[0] = 0;
    MenuState = 1;
    LevelLoaded = 0;
    menutest::MenuGame::TearDown();
  }
};

TEST_F(MapScreen, OpensOnlyInPlayAndALevelWithoutAUsablePictureClosesIt) {
  ASSERT_TRUE(game.Write("maps/broken.dds", "DDS |not a picture"));
  MenuState = 1;
  LevelLoaded = 1;
  ToggleMapScreen();
  EXPECT_EQ(MapScreenState, 0) << "not from the menu";
  MenuState = 0;
  for (const char* viewMap : {"", "maps/missing.dds", "maps/broken.dds"}) {
    std::strcpy(LevelSettings.viewMap, viewMap);
    ToggleMapScreen();
    ASSERT_EQ(MapScreenState, 1) << viewMap;
    DrawMapScreen();
    EXPECT_EQ(MapScreenState, 0) << viewMap;
  }
}

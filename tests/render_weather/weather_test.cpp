// The weather without a device: the sky exposure and the rain sound level it
// asks for, the wandering wind and its gusts, the drop box, the lightning
// flash and its light, the sun glare blend and the snow flakes.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Config.h"
#include "core/MathUtilRandom.h"
#include "render/CameraState.h"
#include "render/FrameClock.h"
#include "render/Weather.h"
#include "render/WeatherDraw.h"
#include "render/WorldLights.h"
#include "world/LevelMapFile.h"

namespace {

// The weather keeps its state in globals, so both SetUp and TearDown put it back to a dry,
// windless start. The tests move SceneClock by hand, which makes waits of many seconds instant.
class WeatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed gives the same gusts, drops and flashes in every run.
    EngineSrand(11);
    Def_Rain = RainEffect();
    WeatherMode = 0;
    SceneClock = 0.0;
    FrameFactor = 1.0f;
    NewRendererSwitch = 1;
    for (float& c : CameraState.eye) c = 0.0f;
  }
  void TearDown() override {
    Def_Rain = RainEffect();
    WeatherMode = 0;
    // An update with the wind switched off sets the wind vector to zero, so no wind is left for
    // the next test.
    LevelWind::isOn = 0;
    LevelWind::Update();
    SceneClock = 0.0;
    NewRendererSwitch = 0;
  }
  static void Frames(int n, void (*step)()) {
    for (int i = 0; i < n; ++i) {
      step();
      SceneClock = SceneClock.load() + 1.0 / 30.0;
    }
  }
};

TEST_F(WeatherTest, SkyExposureAndRainSoundFollowTheQueryCounts) {
  EXPECT_EQ(SkyExposure(40, 0, 0.5f), 0.5f) << "no reference: the stand-in value, never a NaN";
  EXPECT_EQ(SkyExposure(25, 100, 0.5f), 0.25f);
  struct Case {
    uint32_t smallVisible, smallReference, largeVisible;
    int32_t level;
  };
  const Case cases[] = {
      {0, 100, 0, -10000},   // no sky at all: silent
      {0, 100, 10, -1999},   // only the large quad sees sky (single precision)
      {1, 100, 10, -999},    // the small quad sees a little
      {50, 100, 10, 0},      // half the small quad: full level
      {100, 100, 100, 0},
      {30, 0, 10, -999},     // calibrated indoors (reference 0): no NaN
      {30, 0, 0, -10000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RainVolumeTarget(c.smallVisible, c.smallReference, c.largeVisible), c.level)
        << c.smallVisible << "/" << c.smallReference << " large " << c.largeVisible;

  // The first counts calibrate, later ones set the target.
  RainEffect& r = Def_Rain;
  // A reference of 0 is a valid calibration. The separate flag records that it was taken, so the
  // next counts set the target instead of calibrating again.
  r.ApplyExposureCounts(0, 0);
  EXPECT_EQ(r.calibrated, 1);
  EXPECT_EQ(r.referenceCount[0], 0u);
  r.rainVolume = -3000;
  // With reference 0 and sky in the large quad the target is -999, as in the table above. The fade
  // starts from the current volume of -3000.
  r.ApplyExposureCounts(12, 40);
  EXPECT_EQ(r.volumeTarget, -999.0f);
  EXPECT_EQ(r.volumeStart, -3000.0f);
  EXPECT_EQ(r.visibleCount[1], 40u);
}

TEST_F(WeatherTest, CalmWindWandersWithinItsBoundsAndAGustNeedsOpenSky) {
  LevelWind::isOn = 0;
  LevelWind::Update();
  EXPECT_EQ(LevelWind::windVector, D3DXVECTOR3(0, 0, 0));

  LevelWind::Init();
  LevelWind::isOn = 1;
  // No measurement: exposure 0.5, below the gust threshold.
  float lastAngle = LevelWind::angle;
  // 3000 frames are 100 seconds of scene time. The strength stays within exposure times 20, here
  // 0.5 * 20 = 10, and the angle may turn by at most 0.5 * 0.2 = 0.1 a frame.
  for (int i = 0; i < 3000; ++i) {
    LevelWind::Update();
    SceneClock = SceneClock.load() + 1.0 / 30.0;
    const D3DXVECTOR3 w = LevelWind::windVector;
    ASSERT_FALSE(LevelWind::gustActive) << "frame " << i;
    ASSERT_LE(std::sqrt(w.x * w.x + w.z * w.z), 0.5f * 20.0f + 1e-3f) << "frame " << i;
    ASSERT_EQ(w.y, 0.0f);
    ASSERT_NEAR(LevelWind::windVectorScaled.x, w.x * 0.001f, 1e-6f);
    ASSERT_LE(std::fabs(LevelWind::angleTarget - LevelWind::angleStart), 0.5f + 1e-5f);
    ASSERT_LE(std::fabs(LevelWind::angle - lastAngle), 0.5f * 0.2f + 1e-5f) << "the angle blends, never jumps";
    lastAngle = LevelWind::angle;
  }

  // Open sky: a gust starts (after the pause) and drives the strength to 25..85.
  Def_Rain.referenceCount[1] = Def_Rain.visibleCount[1] = 100;
  int frames = 0;
  // The frame limit ends the loop if no gust comes, and the assertion after it then fails instead
  // of the test hanging.
  while (!LevelWind::gustActive && frames < 3000) {
    LevelWind::Update();
    SceneClock = SceneClock.load() + 1.0 / 30.0;
    ++frames;
  }
  ASSERT_TRUE(LevelWind::gustActive);
  EXPECT_GE(LevelWind::strengthTarget, 25.0f);
  EXPECT_LE(LevelWind::strengthTarget, 85.0f);
  const int32_t firstSound = LevelWind::currentSound;
  // Walking under cover ends it in the same frame.
  Def_Rain.visibleCount[1] = 60;
  // 60 of 100 is an exposure of 0.6, low enough to end a gust at once.
  LevelWind::Update();
  EXPECT_FALSE(LevelWind::gustActive);
  // The next gust picks another sound.
  Def_Rain.visibleCount[1] = 100;
  // Jumps past the pause between gusts. The loop below leaves the clock alone, and its limit of
  // 6000 includes the frames already counted by the first search.
  SceneClock = SceneClock.load() + 11.0;
  while (!LevelWind::gustActive && frames < 6000) {
    LevelWind::Update();
    ++frames;
  }
  ASSERT_TRUE(LevelWind::gustActive);
  EXPECT_NE(LevelWind::currentSound, firstSound);
}

// The fall is 30 times FrameFactor: 15 for the half tick, then 30 more to reach -45. Another 400
// ticks would take off 12000, so the volume stops at its floor of -10000.
TEST_F(WeatherTest, TheGustSoundFallsByThirtyPerTickBetweenGusts) {
  LevelWind::Init();
  LevelWind::isOn = 1;
  LevelWind::soundVolume = 0;
  FrameFactor = 0.5f;  // 60 frames a second
  LevelWind::Update();
  EXPECT_EQ(LevelWind::soundVolume, -15);
  FrameFactor = 1.0f;
  LevelWind::Update();
  EXPECT_EQ(LevelWind::soundVolume, -45);
  for (int i = 0; i < 400; ++i) LevelWind::Update();
  EXPECT_EQ(LevelWind::soundVolume, -10000);
}

TEST_F(WeatherTest, DropsStartWithTheRainAndDryUpOneByOne) {
  InitRainVolume(200, 2000.0f);
  RainEffect& r = Def_Rain;
  r.Update();
  EXPECT_EQ(r.activeDrops, 0) << "dry";
  WeatherMode = 1;
  r.Update();
  EXPECT_EQ(r.activeDrops, 200);
  for (int i = 0; i < 200; ++i) {
    ASSERT_GE(RainDrops[i][0], -2000.0f);
    ASSERT_LE(RainDrops[i][0], 2000.0f);
  }
  WeatherMode = 0;
  // The count may stay the same from one frame to the next but must not rise, and it has to reach
  // 0 within 1000 frames.
  int last = r.activeDrops, frames = 0;
  while (r.activeDrops > 0 && frames < 1000) {
    r.Update();
    ASSERT_LE(r.activeDrops, last);
    last = r.activeDrops;
    ++frames;
  }
  EXPECT_EQ(r.activeDrops, 0);
  EXPECT_GT(frames, 1) << "not all at once";
}

TEST_F(WeatherTest, TheDropBoxSnapsToItsGridWhenTheCameraMovesFarEnough) {
  // The frame's depth-map pass would take the flag at once.
  const WeatherHooks saved = GetWeatherHooks();
  SetWeatherHooks(WeatherHooks{});
  InitRainVolume(10, 2000.0f);
  RainEffect& r = Def_Rain;
  WeatherMode = 1;
  CameraState.eye[0] = -100.0f;
  CameraState.eye[1] = 70.0f;
  CameraState.eye[2] = 65.5f;
  r.Update();
  // For each axis the eye is divided by 31, cut to a whole number and multiplied back: -100 gives
  // -3 and so -93, 70 gives 2 and so 62, and 65.5 also gives 62.
  EXPECT_EQ(r.centre, D3DXVECTOR3(-93, 62, 62)) << "multiples of 31, truncated towards zero";
  EXPECT_EQ(r.depthMapStale, 1);
  r.depthMapStale = 0;
  // The distance is measured from the snapped centre, not from the last eye position. Exactly 2000
  // away on x leaves the box where it is, and 2001 moves it.
  CameraState.eye[0] = -93.0f + 2000.0f;
  CameraState.eye[1] = 62.0f;
  CameraState.eye[2] = 62.0f;
  r.Update();
  EXPECT_EQ(r.depthMapStale, 0) << "exactly half the box: no move";
  CameraState.eye[0] += 1.0f;
  r.Update();
  EXPECT_EQ(r.depthMapStale, 1);
  SetWeatherHooks(saved);
}

// A level with a sun light in the world light list.
class LightningTest : public WeatherTest {
 protected:
  void SetUp() override {
    WeatherTest::SetUp();
    WorldLightList().clear();
    auto sun = std::make_unique<WorldLight>(ZeroWorldLight());
    sun->LightKind = 1;
    sun->Enabled = 1;
    for (int k = 0; k < 3; ++k) sun->BaseColour[k] = sun->CurrentColour[k] = 0.8f;
    sun->Direction[1] = -1.0f;
    WorldLightList().push_back(std::move(sun));
    SunLightIndex = 0;
    LevelMaps[0].boundsMin = D3DXVECTOR3(-1000, 0, -1000);
    LevelMaps[0].boundsMax = D3DXVECTOR3(1000, 500, 1000);
    savedAmbient = cv::ambient;
    cv::ambient = 0x404040;
    WeatherMode = 1;
    // Comes after the sun, its index and the level bounds are in place, because the light that
    // will flash is chosen here.
    Def_Rain.InitLighting();
    // Starts beyond the first ten seconds of the level, in which no flash may begin.
    SceneClock = 20.0;
  }
  void TearDown() override {
    WorldLightList().clear();
    SunLightIndex = -1;
    cv::ambient = savedAmbient;
    WeatherTest::TearDown();
  }
  // Steps the lightning until the flash is in the wanted state, for at most 2000 frames or about
  // 67 seconds. A failed assertion leaves only this helper, so the calling test carries on.
  void RunUntil(bool flash) {
    for (int i = 0; i < 2000 && bool(Def_Rain.flashOn) != flash; ++i) {
      UpdateLightning(Def_Rain);
      SceneClock = SceneClock.load() + 1.0 / 30.0;
    }
    ASSERT_EQ(bool(Def_Rain.flashOn), flash);
  }
  uint32_t savedAmbient = 0;
};

TEST_F(LightningTest, AFlashLightsTheLevelLightAndGivesItBackWhenItEnds) {
  ASSERT_EQ(Def_Rain.flashLight, 0) << "the level's directional light flashes";
  const WorldLight& sun = *WorldLightList()[0];
  // Remembered to show that the next flash picks another one.
  const int32_t bolt = Def_Rain.currentLightning;
  SceneClock = 5.0;  // within ten seconds of the level start: no flash yet
  UpdateLightning(Def_Rain);
  EXPECT_EQ(sun.Enabled, 1) << "between flashes the level light keeps its state";
  SceneClock = 20.0;
  RunUntil(true);
  EXPECT_NE(Def_Rain.currentLightning, bolt) << "a different bolt each flash";
  UpdateLightning(Def_Rain);
  EXPECT_NE(cv::ambient, 0x404040u) << "the ambient is pulled towards the flash";
  RunUntil(false);
  EXPECT_EQ(sun.Enabled, 1);
  // Compared exactly, since the saved values are put back and not blended back.
  EXPECT_EQ(sun.BaseColour[0], 0.8f);
  EXPECT_EQ(sun.CurrentColour[2], 0.8f);
  EXPECT_EQ(sun.Direction[1], -1.0f);
  EXPECT_EQ(cv::ambient, 0x404040u);
  EXPECT_NE(Def_Rain.currentThunder, -1) << "thunder when the flash ends";
  // No new flash within ten seconds of the last.
  for (int i = 0; i < 250; ++i) {
    // 250 frames are about 8.3 seconds, which stays inside the ten-second wait.
    UpdateLightning(Def_Rain);
    SceneClock = SceneClock.load() + 1.0 / 30.0;
    ASSERT_FALSE(Def_Rain.flashOn);
  }
}

TEST_F(LightningTest, RainStoppingDuringAFlashEndsItAndDisableSunStartsNone) {
  RunUntil(true);
  UpdateLightning(Def_Rain);
  WeatherMode = 0;
  // Rain counts as over only when the mode is off and the last drop is gone, so both are set
  // before DrawRain is asked to end the flash.
  Def_Rain.activeDrops = 0;
  DrawRain(Def_Rain);  // no device: only the flash's end
  EXPECT_FALSE(Def_Rain.flashOn);
  EXPECT_EQ(cv::ambient, 0x404040u);
  EXPECT_EQ(WorldLightList()[0]->BaseColour[1], 0.8f);

  WeatherMode = 1;
  cv::disable_sun = 1;
  // Thirty seconds on, the wait between flashes has passed, so "disable_sun" is what holds the
  // flash back.
  SceneClock = SceneClock.load() + 30.0;
  for (int i = 0; i < 300; ++i) UpdateLightning(Def_Rain);
  EXPECT_FALSE(Def_Rain.flashOn);
  // The fixture does not restore this setting, so the test does it here.
  cv::disable_sun = 0;
}

TEST_F(WeatherTest, TheGlareFollowsTheMeasuredShareInTenTicks) {
  // A reference of 0 gives 0 without a division, and 300 of 200 is capped at 1.
  EXPECT_EQ(GlareRatio(5, 0), 0.0f);
  EXPECT_EQ(GlareRatio(300, 200), 1.0f);
  // StepGlare keeps its state in these three variables. The call that brings a new target restarts
  // the blend and still shows the old value, so 1.0 is reached on the eleventh call: 0, then ten
  // steps of 0.1.
  float start = 0, target = 0, blend = 0;
  float shown = StepGlare(start, target, blend, 1.0f, 1.0f);
  EXPECT_EQ(shown, 0.0f);
  for (int i = 0; i < 9; ++i) shown = StepGlare(start, target, blend, 1.0f, 1.0f);
  EXPECT_NEAR(shown, 0.9f, 1e-5f);
  shown = StepGlare(start, target, blend, 1.0f, 1.0f);
  EXPECT_NEAR(shown, 1.0f, 1e-5f);
  // Hidden: it fades from what is shown, without a jump.
  shown = StepGlare(start, target, blend, 0.0f, 1.0f);
  EXPECT_NEAR(shown, 1.0f, 1e-5f);
  shown = StepGlare(start, target, blend, 0.0f, 1.0f);
  EXPECT_NEAR(shown, 0.9f, 1e-5f);
}

TEST_F(WeatherTest, FlakesWrapAtTheBoxSidesAndTheWindBlowsThemNearTheCamera) {
  SnowBox::Init(4, 2000.0f);
  WeatherMode = 2;
  SnowBox::activeFlakes = 4;
  SnowFlake& f = SnowBox::flakes[0];
  // With no sway, the wind alone moves the flake on x.
  f.sway = f.swayStart = f.swayTarget = D3DXVECTOR3(0, 0, 0);
  f.swayBlend = 0.0f;
  f.position = D3DXVECTOR3(1999.0f, 100.0f, 0.0f);
  f.speed = 4.0f;
  LevelWind::windVector = D3DXVECTOR3(10.0f, 0.0f, 0.0f);
  SnowBox::Update();
  // The wind's push fades with distance from the camera: 10 * 0.5 * (1 - 1999 / 4000) is about
  // 2.5. That takes x to about 2001.5, past the side at 2000, and the wrap subtracts the box width
  // of 4000 to give about -1998.5.
  EXPECT_NEAR(f.position.x, 1999.0f + 10.0f * 0.5f * (1.0f - 1999.0f / 4000.0f) - 4000.0f, 0.01f)
      << "out on +x, in again on -x";
  EXPECT_EQ(f.position.y, 100.0f) << "at the same height";

  SnowFlake& g = SnowBox::flakes[1];
  g.sway = g.swayStart = g.swayTarget = D3DXVECTOR3(0, 0, 0);
  g.swayBlend = 0.0f;
  // Placed after the first update, so the flake makes just one step from the camera's position,
  // where the push is the full 10 * 0.5 = 5.
  g.position = D3DXVECTOR3(0, 0, 0);
  SnowBox::Update();
  EXPECT_NEAR(g.position.x, 5.0f, 1e-4f) << "at the camera: half the wind per tick";
  LevelWind::windVector = D3DXVECTOR3(0, 0, 0);
}

}  // namespace

// The frame clock's measurement rules, the benchmark record and the autosave
// rule.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/ConsoleVars.h"
#include "core/LoopState.h"
#include "game/Interface.h"
#include "game/Weapons.h"
#include "game/InterfaceFrame.h"
#include "game/save/SaveSlots.h"
#include "core/Config.h"
#include "core/LevelRequest.h"
#include "scene/FixedCamera.h"
#include "scene/FixedFrame.h"
#include "device/FrameClock.h"
#include "scene/FinishFrame.h"
#include "device/ViewFrustum.h"
#include "world/LevelTrigger.h"
#include "device/RenderDevice.h"
#include "world/WorldLights.h"
#include "world/TriggerActions.h"

namespace {

class FrameClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFrameMeasurement();
    cv::slowmo = 0;
    cv::slowmomult = 1.0f;
    cv::movie = 0;
    ScriptSlowMotion = 0;
    BenchmarkState = 0;
    FrameTime = 1.0f / 30.0f;
  }
  void TearDown() override { SetUp(); }
  // Starts a measurement interval at `ms` and counts `frames` frames, the
  // last one at `ms + spanMs`.
  void Frames(uint32_t startMs, int frames, uint32_t spanMs) {
    FrameMeasureSeconds = startMs * 0.001;
    for (int i = 1; i <= frames; ++i) MeasureFrame(startMs + spanMs * i / frames);
  }
};

TEST_F(FrameClockTest, FirstFrameAlwaysMeasures) {
  FrameMeasureSeconds = 10.0;
  MeasureFrame(10016);
  EXPECT_FLOAT_EQ(MeasuredFps, 62.5f);
  EXPECT_FLOAT_EQ(SmoothedFps, 62.5f);
  EXPECT_FLOAT_EQ(CurrentFps, 62.5f);
  EXPECT_FLOAT_EQ(FrameFactor, 0.48f);
  EXPECT_FLOAT_EQ(AveragedFrameFactor, 0.48f);
  EXPECT_FLOAT_EQ(FrameTime, 0.016f);
  EXPECT_EQ(FramesSinceMeasure, 0);
}

TEST_F(FrameClockTest, MeasuresAfterMoreThanFourFramesAndATenthOfASecond) {
  FrameMeasureSeconds = 0.0;
  MeasureFrame(20);  // first measurement: 50 fps
  ASSERT_FLOAT_EQ(SmoothedFps, 50.0f);
  // Four frames in 0.2 s: no measurement.
  for (uint32_t ms = 70; ms <= 220; ms += 50) MeasureFrame(ms);
  EXPECT_FLOAT_EQ(MeasuredFps, 50.0f);
  EXPECT_EQ(FramesSinceMeasure, 4);
  // The fifth frame measures with five frames over 0.25 s: 20 fps; the
  // smoothed value is the mean with the previous one.
  MeasureFrame(270);
  EXPECT_FLOAT_EQ(MeasuredFps, 20.0f);
  EXPECT_FLOAT_EQ(SmoothedFps, 35.0f);
  EXPECT_FLOAT_EQ(FrameFactor, 1.5f);
  EXPECT_FLOAT_EQ(FrameTime, 1.0f / 35.0f);
  // Many frames within 0.1 s do not measure either.
  for (int i = 1; i <= 20; ++i) MeasureFrame(270 + 4 * i);
  EXPECT_FLOAT_EQ(MeasuredFps, 20.0f);
}

TEST_F(FrameClockTest, FactorsAreClampedToTwo) {
  FrameMeasureSeconds = 0.0;
  MeasureFrame(1000);  // first: 1 fps
  Frames(1000, 5, 5000);  // a stall of 5 s over 5 frames
  EXPECT_FLOAT_EQ(MeasuredFps, 1.0f);
  EXPECT_FLOAT_EQ(CurrentFps, 1.0f);
  EXPECT_FLOAT_EQ(FrameFactor, 2.0f);
  EXPECT_FLOAT_EQ(AveragedFrameFactor, 2.0f);
  // Slower than one frame a second: CurrentFps stays at 1.
  Frames(6000, 5, 50000);
  EXPECT_FLOAT_EQ(MeasuredFps, 0.1f);
  EXPECT_FLOAT_EQ(CurrentFps, 1.0f);
  EXPECT_FLOAT_EQ(SmoothedFps, 1.0f);  // (1 + 0.1) / 2 raised to 1
}

TEST_F(FrameClockTest, SlowMotionScalesFrameTimeAndAveragedFactorOnly) {
  struct Case {
    uint8_t console, script;
  } cases[] = {{1, 0}, {0, 1}};
  for (const Case& c : cases) {
    SetUp();
    cv::slowmo = c.console;
    ScriptSlowMotion = c.script;
    cv::slowmomult = 0.1f;
    FrameMeasureSeconds = 0.0;
    MeasureFrame(20);  // 50 fps
    EXPECT_FLOAT_EQ(FrameFactor, 0.6f);
    EXPECT_FLOAT_EQ(AveragedFrameFactor, 0.06f);
    EXPECT_FLOAT_EQ(UnscaledFrameTime, 0.02f);
    EXPECT_FLOAT_EQ(FrameTime, 0.002f);
  }
  // The scene clock advances by a tenth of the real time.
  ResetFrameClockReference(5000);
  const double before = SceneClock.load();
  AdvanceFrameClocks(6000, 0.1f);
  EXPECT_NEAR(SceneClock.load() - before, 0.1, 1e-6);
  EXPECT_DOUBLE_EQ(PreviousSceneClock.load(), before);
}

TEST_F(FrameClockTest, MovieForcesThirtyFramesPerSecond) {
  cv::movie = 1;
  FrameMeasureSeconds = 0.0;
  MeasureFrame(5);  // 200 fps measured
  EXPECT_FLOAT_EQ(MeasuredFps, 200.0f);
  EXPECT_FLOAT_EQ(CurrentFps, 30.0f);
  EXPECT_FLOAT_EQ(FrameTime, 0.0333333f);
  EXPECT_FLOAT_EQ(FrameFactor, 1.0f);
}

TEST_F(FrameClockTest, MeasuresAcrossTheTimerWrap) {
  FrameMeasureSeconds = 0xFFFFFFF0u * 0.001;  // 16 ms before the wrap
  MeasureFrame(4);                             // 20 ms later
  EXPECT_NEAR(MeasuredFps, 50.0f, 0.01f);
}

TEST_F(FrameClockTest, BenchmarkRecordStopsAtItsCapacity) {
  AllocateBenchmarkRecord();
  BenchmarkState = 2;
  FrameMeasureSeconds = 0.0;
  uint32_t ms = 0;
  for (int i = 0; i < kBenchmarkEntries + 5; ++i) {
    ms += 200;
    FrameMeasureSeconds = (ms - 200) * 0.001;
    FramesSinceMeasure = 4;
    MeasureFrame(ms);  // five frames over 0.2 s: 25 fps
  }
  EXPECT_EQ(BenchmarkFill, kBenchmarkEntries);
  EXPECT_FLOAT_EQ(BenchmarkSamples[0].fps, 25.0f);
  EXPECT_FLOAT_EQ(BenchmarkSamples[kBenchmarkEntries - 1].fps, 25.0f);
}

TEST_F(FrameClockTest, AutosaveWaitsForThreeFramesAndIsPostponedByMenus) {
  const int32_t frames = FrameCounter.load();
  SceneClock = 100.0;
  AutosaveTime = 50.0;
  CurrentSaveSlot = 999;
  MenuState = 0;
  HeroControlBlocked = 0;
  // Too early in the run: not taken.
  FrameCounter = 2;
  EXPECT_FALSE(CheckAutosave());
  EXPECT_DOUBLE_EQ(AutosaveTime, 50.0);
  // A menu postpones it by 2 s of scene time, frame after frame.
  MenuState = 1;
  FrameCounter = 10;
  EXPECT_FALSE(CheckAutosave());
  EXPECT_DOUBLE_EQ(AutosaveTime, 102.0);
  MenuState = 0;
  EXPECT_FALSE(CheckAutosave());  // 100 < 102
  SceneClock = 102.5;
  EXPECT_TRUE(CheckAutosave());
  EXPECT_DOUBLE_EQ(AutosaveTime, 0.0);
  EXPECT_EQ(CurrentSaveSlot, 999);
  // Nothing pending: nothing postponed either.
  MenuState = 1;
  EXPECT_FALSE(CheckAutosave());
  EXPECT_DOUBLE_EQ(AutosaveTime, 0.0);
  MenuState = 0;
  FrameCounter = frames;
}

}  // namespace

namespace {

// The "debug" 2 overlay: nine rows 12 pixels apart, the mouse cursor and
// button edges, the far distance, the filtering line with the level's name,
// the game clock and the aim ray.
TEST(DebugOverlay, RowsCarryTheFrameState) {
  MouseCursor[0] = 321.0f;
  MouseCursor[1] = 123.0f;
  MouseButtonEdges[0] = MouseButtonEdge{1, 1};
  MouseButtonEdges[2] = MouseButtonEdge{0, 1};
  const int32_t savedFiltering = TextureFiltering;
  TextureFiltering = 3;
  std::snprintf(CurrentLevelName, sizeof CurrentLevelName, "levels/demo.txt");
  GameClock.hour = 14.0f;
  GameClock.minute = 5.0f;
  AimRayDirection[2] = 1.0f;
  const auto rows = DebugOverlayLines(7, 9);
  ASSERT_EQ(rows.size(), 9u);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_FLOAT_EQ(rows[i].first, 12.0f * float(i));
  EXPECT_NE(rows[3].second.find("SummaryPolys:7 ActiveModel:0 MouseX:321 MouseY:123"), std::string::npos)
      << rows[3].second;
  EXPECT_EQ(rows[4].second.find("Grass:0 Lk:1 PLk:1 RK:0 PRk:0 Mk:0 PMk:1 Clip:"), 0u) << rows[4].second;
  EXPECT_EQ(rows[5].second, "Filter LINEAR TRILINEAR Level:levels/demo.txt");
  EXPECT_EQ(rows[6].second.find("3D HW voices: -1 GoPath:0"), 0u) << rows[6].second;
  EXPECT_NE(rows[7].second.find("Hour:14 Min:5"), std::string::npos) << rows[7].second;
  EXPECT_NE(rows[8].second.find("Dir x:0.000000 y:0.000000 z:1.000000"), std::string::npos) << rows[8].second;
  TextureFiltering = savedFiltering;
  MouseButtonEdges[0] = MouseButtonEdges[2] = MouseButtonEdge{};
  CurrentLevelName[0] = '\0';
}

// The portals and the sound counts of the fifth row come from their owners:
// the frame's portal frustums and the counters the application hands over.
TEST(DebugOverlay, FifthRowShowsPortalsAndSounds) {
  const uint32_t savedPortals = PortalFrameCount;
  PortalFrameCount = 3;
  OverlaySoundSources = [] { return int32_t{5}; };
  OverlayDuplicatedSounds = [] { return int32_t{2}; };
  const auto rows = DebugOverlayLines(0, 0);
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_NE(rows[4].second.find("Port:3 UpDate:0 Sound:5 DupS:2 Fog:"), std::string::npos) << rows[4].second;
  OverlaySoundSources = nullptr;
  OverlayDuplicatedSounds = nullptr;
  EXPECT_NE(DebugOverlayLines(0, 0)[4].second.find("Sound:0 DupS:0"), std::string::npos);
  PortalFrameCount = savedPortals;
}

}  // namespace

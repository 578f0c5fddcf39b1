/*
 * Drives a ProfilerManager through frames on a clock that the fixture moves by hand, which makes
 * tick counts exact. Time between StartSection and StopSection adds up per section until Report
 * closes the frame, updates the statistics and, when cv::profile is not zero, sends texts and bars
 * to the output. RecordingOutput keeps those calls for the tests to inspect. The clock,
 * cv::profile and the screen size are globals, so the fixture sets them before each test. The
 * singleton and thread tests at the end work without the fixture and use the real counter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/log/LogMgr.h"
#include "TestFiles.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/Profiler.h"

using testfiles::ReadFile;
using testfiles::TempDir;

namespace {

// A clock the test moves by hand: 1000 ticks a second.
int64_t g_now = 0;
int64_t TestCounter() { return g_now; }
// One tick is a millisecond, so a frame of 10 ticks lasts 0.01 seconds.
int64_t TestFrequency() { return 1000; }

struct Text {
  float x, y;
  std::string text;
  DWORD colour;
  int size;
};
struct Rect {
  float x1, y1, x2, y2;
  DWORD colour;
};

// Keeps calls in drawing order, so tests can find a row by its index. Entries pile up over frames
// until a test clears them.
class RecordingOutput : public ProfilerOutput {
 public:
  void AddScreenText(int, float x, float y, const std::string& text, DWORD colour, int size) override {
    texts.push_back({x, y, text, colour, size});
  }
  void AddScreenRect(float x1, float y1, float x2, float y2, DWORD colour) override {
    rects.push_back({x1, y1, x2, y2, colour});
  }
  std::vector<Text> texts;
  std::vector<Rect> rects;
};

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 0;
    cv::profile = 0;
    ScreenWidth = 1024.0f;
    ScreenHeight = 768.0f;
    // The manager takes its starting time from the clock when it is built, so g_now has to be
    // reset first.
    profiler = std::make_unique<ProfilerManager>(TestCounter, TestFrequency);
    profiler->SetOutput(&output);
  }
  void TearDown() override {
    profiler.reset();
    cv::profile = 0;
  }
  // One frame of `ticks`, with the section (if any) busy for `busy` of it.
  void Frame(int64_t ticks, const char* section = nullptr, int64_t busy = 0, uint8_t order = 0) {
    // `busy` must not exceed `ticks`: the rest of the frame passes after the section has stopped,
    // and a larger value would turn the clock back.
    if (section) {
      profiler->StartSection(section, order);
      g_now += busy;
      profiler->StopSection(section);
      g_now += ticks - busy;
    } else {
      g_now += ticks;
    }
    profiler->Report();
  }

  // Declared before the profiler, so it is destroyed after the manager that holds its address.
  RecordingOutput output;
  std::unique_ptr<ProfilerManager> profiler;
};

}  // namespace

TEST_F(ProfilerTest, SteadyHundredFramesASecondConvergesToTenMilliseconds) {
  // Each frame closes about a thirtieth of the gap to the real time. After 600 frames some 1.5e-9
  // of the initial gap is left, far below the tolerance.
  for (int i = 0; i < 600; ++i) Frame(10);
  EXPECT_EQ(profiler->GetFrameTicks(), 10);
  EXPECT_NEAR(profiler->GetSmoothedFrameTime(), 0.01f, 1e-5f);
}

TEST_F(ProfilerTest, FirstFrameIsSmoothedFromZero) {
  g_now = 5000;  // the clock moved before the profiler's first report
  profiler = std::make_unique<ProfilerManager>(TestCounter, TestFrequency);
  profiler->SetOutput(&output);
  Frame(30);
  EXPECT_EQ(profiler->GetFrameTicks(), 30);
  // Smoothing starts from zero, so a first frame of 0.03 seconds counts for a thirtieth: 0.001
  // seconds. The 5000 ticks before construction do not enter.
  EXPECT_FLOAT_EQ(profiler->GetSmoothedFrameTime(), 0.03f * 0.033333335f);
}

TEST_F(ProfilerTest, ModeOffDrawsNothingButStillMeasures) {
  Frame(20, "Physics", 5);
  Frame(20, "Physics", 5);
  EXPECT_TRUE(output.texts.empty());
  EXPECT_TRUE(output.rects.empty());
  EXPECT_GT(profiler->GetSmoothedFrameTime(), 0.0f);
  ASSERT_NE(profiler->FindSection("Physics"), nullptr);
  EXPECT_EQ(profiler->FindSection("Physics")->GetLastFrameTicks(), 5);
}

TEST_F(ProfilerTest, SectionFrameTotalsExtremesAndFiftyFrameAverage) {
  Frame(100, "Ai", 30);
  // The pointer is kept across later frames, and the statistics read through it follow each
  // Report.
  const ProfilerSection* s = profiler->FindSection("Ai");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetLastFrameTicks(), 30);
  EXPECT_EQ(s->GetMinTicks(), 30);
  EXPECT_EQ(s->GetMaxTicks(), 30);
  // The sum is divided by 50 even while the ring is still filling: 30 / 50 = 0.6.
  EXPECT_FLOAT_EQ(s->GetAverageTicks(), 30 * 0.02f);  // one entry of the 50-frame ring
  EXPECT_EQ(s->GetCallCount(), 0);                  // cleared every frame
  EXPECT_FALSE(s->IsRunning());

  // Two timings in one frame add up.
  profiler->StartSection("Ai", 0);
  g_now += 10;
  profiler->StopSection("Ai");
  profiler->StartSection("Ai", 0);
  g_now += 50;
  profiler->StopSection("Ai");
  EXPECT_EQ(s->GetCallCount(), 2);
  g_now += 40;
  profiler->Report();
  // 10 + 50 ticks; the 40 that pass after the last stop belong to the frame but not to the
  // section.
  EXPECT_EQ(s->GetLastFrameTicks(), 60);
  EXPECT_EQ(s->GetMaxTicks(), 60);
  EXPECT_EQ(s->GetMinTicks(), 30);

  // After 50 more frames of 20 ticks the ring holds only those.
  for (int i = 0; i < 50; ++i) Frame(100, "Ai", 20);
  EXPECT_FLOAT_EQ(s->GetAverageTicks(), 20.0f);
  EXPECT_EQ(s->GetMinTicks(), 20);
  // The extremes cover the section's whole life, not the ring, so the 60 remains after it has left
  // the average.
  EXPECT_EQ(s->GetMaxTicks(), 60);
}

TEST_F(ProfilerTest, SectionLeftOpenKeepsItsSmallestTotalAsLastFrame) {
  Frame(100, "Load", 40);
  Frame(100, "Load", 25);
  const ProfilerSection* s = profiler->FindSection("Load");
  const float average = s->GetAverageTicks();
  profiler->StartSection("Load", 0);  // no stop this frame
  EXPECT_TRUE(s->IsRunning());
  g_now += 100;
  profiler->Report();
  // The frame's own total is unusable without a stop, so the smallest total so far, 25, stands in.
  // The average and both extremes stay as they were.
  EXPECT_EQ(s->GetLastFrameTicks(), 25);
  EXPECT_FLOAT_EQ(s->GetAverageTicks(), average);
  EXPECT_EQ(s->GetMinTicks(), 25);
  EXPECT_EQ(s->GetMaxTicks(), 40);
  // A stop without a start is just as unbalanced.
  profiler->StopSection("Load");
  g_now += 100;
  profiler->Report();
  EXPECT_EQ(s->GetLastFrameTicks(), 25);
}

TEST_F(ProfilerTest, RowTextsByMode) {
  struct Case {
    int mode;
    std::string row;
  };
  const Case cases[] = {
      {1, "Render procents = 25.000000"},
      {2, "Render calls = 0 procents = 25.000000"},
      {3, "Render calls = 0 procents = 25.000000 minimalTick = 50 maximalTick = 50"},
      {4, ""},  // other modes: bars only
  };
  for (const Case& c : cases) {
    // Gives each mode a new manager and clock within one test. The recorded output is not reset by
    // this and is cleared separately below.
    SetUp();
    // Fill the ring so that the average is 50 ticks of a 200-tick frame.
    for (int i = 0; i < 50; ++i) Frame(200, "Render", 50);
    output.texts.clear();
    output.rects.clear();
    cv::profile = static_cast<uint8_t>(c.mode);
    // Render is not timed in this frame, so its row shows 0 calls, while the share still comes
    // from the average: 50 / 200 = 25 percent.
    g_now += 200;
    profiler->Report();
    ASSERT_FALSE(output.texts.empty()) << c.mode;
    // Searching backwards from position 0 can match at the start alone, so this tests the prefix
    // and leaves the measured number open.
    EXPECT_EQ(output.texts[0].text.rfind("frame time = ", 0), 0u);
    EXPECT_EQ(output.texts[0].x, 0.0f);
    EXPECT_EQ(output.texts[0].y, 0.0f);
    EXPECT_EQ(output.texts[0].colour, 0xFF00FF00u);
    EXPECT_EQ(output.texts[0].size, 128);
    if (c.row.empty()) {
      EXPECT_EQ(output.texts.size(), 1u) << c.mode;
    } else {
      ASSERT_EQ(output.texts.size(), 2u) << c.mode;
      EXPECT_EQ(output.texts[1].text, c.row);
      EXPECT_FLOAT_EQ(output.texts[1].y, 20.0f);
    }
    // A section draws two rectangles, the background and the bar on top, also in the mode without
    // row texts.
    ASSERT_EQ(output.rects.size(), 2u) << c.mode;
    TearDown();
  }
}

TEST_F(ProfilerTest, BarsScaleWithTheScreenAndStopAtFullWidth) {
  ScreenWidth = 2048.0f;
  ScreenHeight = 1536.0f;
  // Each frame of 200 ticks: "Half" busy for 100, "Over" timed for 300
  // (overlapping timings can add up to more than the frame).
  for (int i = 0; i < 50; ++i) {
    profiler->StartSection("Half", 2);
    profiler->StartSection("Over", 1);
    g_now += 100;
    profiler->StopSection("Half");
    // Started again before its first stop. The two timings run from 0 and from 100 to 200, so they
    // add up to 200 + 100 = 300 ticks.
    profiler->StartSection("Over", 1);
    g_now += 100;
    profiler->StopSection("Over");
    profiler->StopSection("Over");
    profiler->Report();
  }
  cv::profile = 1;
  g_now += 200;
  profiler->Report();
  ASSERT_EQ(output.rects.size(), 4u);
  const Rect& back = output.rects[0];
  EXPECT_EQ(back.colour, 0xFFFFFFFFu);
  // The screen is twice 1024 by 768, so positions double: 800..1000 becomes 1600..2000.
  EXPECT_FLOAT_EQ(back.x1, 1600.0f);
  EXPECT_FLOAT_EQ(back.x2, 2000.0f);
  EXPECT_NEAR(back.y1, 46.0f, 1e-3f);
  EXPECT_NEAR(back.y2, 74.0f, 1e-3f);
  const Rect& half = output.rects[1];
  EXPECT_EQ(half.colour, 0xFFFF0000u);
  // 100 of 200 ticks fill half of the 400 units: 1600 + 200 = 1800.
  EXPECT_FLOAT_EQ(half.x2, 1800.0f);
  const Rect& over = output.rects[3];
  // 300 of 200 ticks would reach 2200; the bar stops at the background's right edge.
  EXPECT_FLOAT_EQ(over.x2, 2000.0f);
  EXPECT_NEAR(over.y1, 86.0f, 1e-3f);
}

TEST_F(ProfilerTest, AtMostTwentyFiveRowsHighestDisplayOrderFirst) {
  // 30 sections: orders 0..29, names chosen so that name order differs from order.
  for (int i = 0; i < 30; ++i) {
    // The names run from s100 down to s71 while the order rises, so sorting by name alone would
    // give a different list.
    const std::string name = "s" + std::to_string(100 - i);
    profiler->StartSection(name, static_cast<uint8_t>(i));
    profiler->StopSection(name);
  }
  // Two sections of the same order are listed by name.
  profiler->StartSection("b_same", 29);
  profiler->StopSection("b_same");
  profiler->StartSection("a_same", 29);
  profiler->StopSection("a_same");
  cv::profile = 1;
  g_now += 100;
  profiler->Report();
  // One line for the frame time plus 25 rows; the other 7 of the 32 sections are dropped.
  ASSERT_EQ(output.texts.size(), 1u + 25u);
  EXPECT_EQ(output.rects.size(), 50u);
  EXPECT_EQ(output.texts[1].text.substr(0, 6), "a_same");
  EXPECT_EQ(output.texts[2].text.substr(0, 6), "b_same");
  EXPECT_EQ(output.texts[3].text.substr(0, 3), "s71");  // order 29
  // From the third row on, row k shows order 32 - k, so row 25 has order 7, which is named s93.
  EXPECT_EQ(output.texts[25].text.substr(0, 3), "s93");  // order 7: the 25th row
  EXPECT_FLOAT_EQ(output.texts[25].y, 25 * 20.0f);
}

TEST_F(ProfilerTest, DestroyingReportsSectionsStillRunning) {
  TempDir dir;
  LogMgr* previous = g_LogMgr;
  {
    LogMgr log(dir / "scripts.html");
    profiler->StartSection("Open", 0);
    profiler->StartSection("Closed", 0);
    profiler->StopSection("Closed");
    // The manager must go while the log still exists, because its destructor writes the message
    // about the open section.
    profiler.reset();
    // Read before the log is closed, so the message must already have reached the file.
    const std::string text = ReadFile(dir / "scripts.html");
    EXPECT_NE(text.find("Open started "), std::string::npos);
    EXPECT_EQ(text.find("Closed started"), std::string::npos);
    EXPECT_NE(text.find("#ffffaa"), std::string::npos);  // level 1
  }
  g_LogMgr = previous;
}

TEST(ProfilerManagerSingleton, CreatedOnFirstUseAndFreedByDestroy) {
  ProfilerManager* first = GetProfilerManager();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetProfilerManager(), first);
  EXPECT_GT(first->GetFrequency(), 0);
  first->Report();  // real counter: a non-negative frame
  EXPECT_GE(first->GetFrameTicks(), 0);
  DestroyProfilerManager();
  // The addresses are not compared, since the allocator may hand out the freed one again.
  ProfilerManager* second = GetProfilerManager();
  ASSERT_NE(second, nullptr);
  DestroyProfilerManager();
}

// Sections timed on another thread while the main thread reports: the
// section updates and the frame's close share the manager's lock.
TEST(ProfilerThreads, SectionsTimedOnAWorkerWhileTheMainThreadReports) {
  ProfilerManager profiler;
  RecordingOutput output;
  profiler.SetOutput(&output);
  // The most detailed mode makes Report read the counts and extremes while the worker is changing
  // them.
  cv::profile = 3;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 5000; ++i) {
      profiler.StartSection(i % 2 ? "odd" : "even", static_cast<uint8_t>(i % 3));
      profiler.StopSection(i % 2 ? "odd" : "even");
    }
    done = true;
  });
  while (!done) profiler.Report();
  worker.join();
  // The worker has ended, so this Report closes the last partial frame with its starts and stops
  // balanced.
  profiler.Report();
  // There is no fixture to reset the global mode here, and later tests would otherwise inherit it.
  cv::profile = 0;
  ASSERT_NE(profiler.FindSection("odd"), nullptr);
  EXPECT_FALSE(profiler.FindSection("odd")->IsRunning());
  EXPECT_GE(profiler.FindSection("even")->GetMaxTicks(), 0);
}

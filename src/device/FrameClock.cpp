/*
 * Turns millisecond timer readings into scene time, frame rates and the factors that scale
 * per-frame movement. AdvanceFrameClocks accumulates the clocks, while MeasureFrame counts frames
 * over short intervals and derives the rate, the frame time and the factors from them. Both take
 * the current time from the caller. The published values are atomics, but updates are separate
 * loads and stores, so each clock should have a single writing thread.
 */
#include "device/FrameClock.h"

#include <vector>

#include "core/ConsoleVars.h"
#include "device/RenderDevice.h"

std::atomic<float> FrameTime{1.0f / 30.0f};
std::atomic<float> UnscaledFrameTime{1.0f / 30.0f};

// Limits the step after a stall: a frame time of 0.5 s is returned as 0.2.
float GetClampedFrameTime() {
  const float t = FrameTime.load();
  return t > 0.2f ? 0.2f : t;
}

std::atomic<float> SmoothedFps{0.0f};
std::atomic<float> CurrentFps{30.0f};
std::atomic<float> MeasuredFps{0.0f};
std::atomic<float> FrameFactor{1.0f};
std::atomic<float> AveragedFrameFactor{1.0f};

std::atomic<double> SceneClock{0.0};
std::atomic<double> PreviousSceneClock{0.0};
std::atomic<int64_t> MillisecondClock{0};

double FrameMeasureSeconds = 0.0;
int32_t FramesSinceMeasure = 0;

// Starts far above any real rate so that the first overlay sample replaces it.
float MinFps = 1e17f;
float MaxFps = 0.0f;
std::vector<BenchmarkSample> BenchmarkSamples;
float BenchmarkResultAverage = 0.0f, BenchmarkResultMin = 0.0f, BenchmarkResultMax = 0.0f;
uint8_t BenchmarkMode = 0;
float AverageFps = 0.0f;
int32_t OverlayFrameCount = 0;
float OverlayFpsSum = 0.0f;

int32_t BenchmarkFill = 0;
double BenchmarkStart = 0.0;

double AutosaveTime = 0.0;
int32_t CurrentSaveSlot = 999;
std::atomic<uint8_t> ScriptSlowMotion{0};

FrameStatisticsRecord FrameStatistics{};

namespace {
uint32_t LastClockMs = 0;
bool HaveLastClockMs = false;
void (*g_advanceGameClock)() = nullptr;
}  // namespace

void SetGameClockHook(void (*advance)()) { g_advanceGameClock = advance; }

bool SlowMotionActive() { return cv::slowmo != 0 || ScriptSlowMotion.load() != 0; }

// Has to run before a benchmark records: MeasureFrame checks the vector's size and stores nothing
// while it is empty.
void AllocateBenchmarkRecord() {
  BenchmarkSamples.assign(kBenchmarkEntries, BenchmarkSample());
  BenchmarkFill = 0;
}

int32_t VisiblePolygons() {
  const FrameStatisticsRecord& s = FrameStatistics;
  return s.movingLights + s.grassPolygons + s.volumeFogPolygons + s.reflections + s.caustics + s.dynamicLights +
         s.meshPolygons + s.polygons;
}

void ResetFrameClockReference(uint32_t nowMs) {
  LastClockMs = nowMs;
  HaveLastClockMs = true;
}

void AdvanceFrameClocks(uint32_t nowMs, float slowFactor) {
  // The first call takes its own time as the reference, so it adds zero instead of the timer's
  // whole running time.
  if (!HaveLastClockMs) ResetFrameClockReference(nowMs);
  // Unsigned difference: correct across the 32-bit wrap of the timer.
  const uint32_t elapsedMs = nowMs - LastClockMs;
  LastClockMs = nowMs;
  PreviousSceneClock.store(SceneClock.load());
  // Counts real elapsed time; slowFactor applies to the scene clock alone. The hook runs last, so
  // it sees both clocks already advanced.
  MillisecondClock.store(MillisecondClock.load() + elapsedMs);
  SceneClock.store(SceneClock.load() + static_cast<double>(elapsedMs) * 0.001 * slowFactor);
  if (g_advanceGameClock) g_advanceGameClock();
}

void ResetFrameMeasurement() {
  // Zero stands for "no measurement yet" and makes the next MeasureFrame measure at once, without
  // averaging in the old rate.
  MeasuredFps = 0.0f;
  SmoothedFps = 0.0f;
  FramesSinceMeasure = 0;
}

void MeasureFrame(uint32_t nowMs) {
  const bool slow = SlowMotionActive();
  const float slowMult = cv::slowmomult;
  const double now = static_cast<double>(nowMs) * 0.001;
  // The timer wraps after 2^32 ms: measure across the wrap.
  double elapsed = now - FrameMeasureSeconds;
  if (elapsed < 0.0) elapsed += 4294967.296;
  ++FramesSinceMeasure;
  // Otherwise waits for more than 0.1 s and at least five frames, which steadies the result
  // against the timer's coarse steps.
  if (MeasuredFps.load() == 0.0f || (elapsed > 0.1 && FramesSinceMeasure > 4)) {
    // A zero interval (two frames within one millisecond) counts as 1 ms.
    const float measured = static_cast<float>(FramesSinceMeasure / (elapsed > 0.0 ? elapsed : 0.001));
    const bool first = MeasuredFps.load() == 0.0f;
    MeasuredFps = measured;
    if (BenchmarkState.load() == 2) {
      // Sample times count from the first recorded sample, in scene time, so slow motion shortens
      // them.
      if (BenchmarkFill == 0) BenchmarkStart = SceneClock.load();
      if (BenchmarkFill < kBenchmarkEntries && static_cast<size_t>(BenchmarkFill) < BenchmarkSamples.size()) {
        BenchmarkSample& e = BenchmarkSamples[static_cast<size_t>(BenchmarkFill)];
        e.fps = measured;
        e.time = static_cast<float>(SceneClock.load() - BenchmarkStart);
        e.polygons = VisiblePolygons();
        ++BenchmarkFill;
      }
    }
    // Averages the old smoothed rate with the new one: 40 and a measured 50 give 45.
    float smoothed = first ? measured : (SmoothedFps.load() + measured) * 0.5f;
    FrameMeasureSeconds = now;
    FramesSinceMeasure = 0;
    float current = measured < 1.0f ? 1.0f : measured;
    // Relative to 30 frames per second: 50 gives 0.6, and 10 would give 3 but is capped at 2
    // below. Slow motion is applied to the averaged factor after its cap.
    float factor = 30.0f / current;
    if (smoothed < 1.0f) smoothed = 1.0f;
    float averaged = 30.0f / smoothed;
    if (factor > 2.0f) factor = 2.0f;
    if (averaged > 2.0f) averaged = 2.0f;
    if (averaged <= 0.0f) averaged = 0.0001f;
    if (slow) averaged *= slowMult;
    if (factor <= 0.0f) factor = 0.0001f;
    SmoothedFps = smoothed;
    CurrentFps = current;
    FrameFactor = factor;
    AveragedFrameFactor = averaged;
  }
  // Recomputed from the smoothed rate on each call, even when nothing was measured, so the
  // slow-motion multiplier below does not pile up from frame to frame.
  if (SmoothedFps.load() != 0.0f) FrameTime = 1.0f / SmoothedFps.load();
  UnscaledFrameTime = FrameTime.load();
  if (slow) FrameTime = FrameTime.load() * slowMult;
  // Movie mode overrides the results with a fixed 30 frames per second, whatever the real speed;
  // the smoothed rate and the unscaled frame time keep their measured values.
  if (cv::movie) {
    CurrentFps = 30.0f;
    FrameTime = 0.0333333f;
    FrameFactor = 1.0f;
  }
}

// Call once per displayed frame: the average is a running mean over all calls, so each call weighs
// the same.
void UpdateOverlayStatistics() {
  const float fps = CurrentFps.load();
  if (fps < MinFps) MinFps = fps;
  if (fps > MaxFps) MaxFps = fps;
  ++OverlayFrameCount;
  OverlayFpsSum += fps;
  AverageFps = OverlayFpsSum / static_cast<float>(OverlayFrameCount);
}

int32_t (*OverlaySoundSources)() = nullptr;
int32_t (*OverlayDuplicatedSounds)() = nullptr;

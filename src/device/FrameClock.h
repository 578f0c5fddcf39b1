// The frame clock: frames per second, frame time and frame factors measured
// once per frame, the scene and millisecond clocks, the overlay statistics
// and the benchmark record. The end of the frame that draws the overlays and
// presents is in FinishFrame.h.
//
// SceneClock: seconds of scene time (slowed by slow motion); PreviousSceneClock
// its value before this frame's advance; MillisecondClock: real milliseconds.
// Both clocks are saved with the game. They are counted from the integer
// millisecond timer (milliseconds since program start) in doubles, so scene
// time neither stalls nor drifts over long sessions.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

extern std::atomic<float> FrameTime;          // seconds of the last frame (x "slowmomult" in slow motion)
extern std::atomic<float> UnscaledFrameTime;  // FrameTime before the slow-motion factor
// FrameTime (seconds) clamped to at most 0.2.
float GetClampedFrameTime();
extern std::atomic<float> SmoothedFps;        // running mean of the measurements (0 until the first)
extern std::atomic<float> CurrentFps;         // last measurement, at least 1
extern std::atomic<float> MeasuredFps;        // raw value of the last measurement
// 30 / frames per second clamped to (0, 2]: a factor of 1 is one frame at 30 fps.
extern std::atomic<float> FrameFactor;
extern std::atomic<float> AveragedFrameFactor;  // from SmoothedFps, x "slowmomult" in slow motion

extern std::atomic<double> SceneClock;
extern std::atomic<double> PreviousSceneClock;
extern std::atomic<int64_t> MillisecondClock;

// Measurement state: time of the last measurement (seconds of the millisecond
// timer) and the frames counted since; the level load sets the time.
extern double FrameMeasureSeconds;
extern int32_t FramesSinceMeasure;

// Overlay statistics.
extern float MinFps;  // starts at 1e17
extern float MaxFps;
extern float AverageFps;
// The benchmark record and results.
struct BenchmarkSample {
  float fps = 0.0f;
  float time = 0.0f;
  int32_t polygons = 0;
};
extern std::vector<BenchmarkSample> BenchmarkSamples;
extern float BenchmarkResultAverage, BenchmarkResultMin, BenchmarkResultMax;
// Set when the program runs in benchmark mode.
extern uint8_t BenchmarkMode;
extern int32_t OverlayFrameCount;
extern float OverlayFpsSum;

// The benchmark record (BenchmarkSamples: frames per second, seconds since
// the start and visible polygons per measurement; 10000 entries allocated at
// scene set-up), its fill count and the scene-clock value of the start. The
// results (BenchmarkResultAverage ...) are computed by the benchmark level's
// trigger action.
constexpr int kBenchmarkEntries = 10000;
extern int32_t BenchmarkFill;
extern double BenchmarkStart;
void AllocateBenchmarkRecord();

// The scene-clock time of the next autosave (0: none) and the save slot in
// use (999: none).
extern double AutosaveTime;
extern int32_t CurrentSaveSlot;
// The script's slow-motion switch (slow motion is on while it or "slowmo" is set).
extern std::atomic<uint8_t> ScriptSlowMotion;
bool SlowMotionActive();

// The frame's counters shown by the overlays; zeroed at the start of every
// frame and summed by the drawing code.
struct FrameStatisticsRecord {
  int32_t vertices, polygons, visibleModels, meshPolygons, meshVertices, dynamicLights, reflections,
      caustics, volumeFogPolygons, movingLights, grassPolygons, grassVertices, nodes, childNodes, textures,
      modelTextureUses;
};
extern FrameStatisticsRecord FrameStatistics;
// The sum of the frame's polygon counters ("VisPolys").
int32_t VisiblePolygons();

// The clock step of a frame driver: `nowMs` is timeGetTime() (milliseconds
// since program start, wrapping at 2^32); the scene clock advances by the
// elapsed real time times `slowFactor` (1 outside slow motion), then the game
// calendar advances (AdvanceGameClock, bound here by the application at
// start-up; unbound, only the frame clocks advance).
void AdvanceFrameClocks(uint32_t nowMs, float slowFactor);
void SetGameClockHook(void (*advance)());
// Sets the reference time of the next advance without advancing (a level start
// does this so that SceneClock does not count the loading time).
void ResetFrameClockReference(uint32_t nowMs);

// One frame's measurement at `nowMs`: counts the frame and, at the first
// frame or after more than 0.1 s and more than 4 frames, measures the frames
// per second, records the benchmark entry, and sets SmoothedFps, CurrentFps,
// FrameFactor, AveragedFrameFactor; then FrameTime (1 / SmoothedFps, x
// "slowmomult" in slow motion, 1/30 s while "movie" records).
void MeasureFrame(uint32_t nowMs);
// Clears the measurement state (first frame measures again).
void ResetFrameMeasurement();

// The overlay statistics of one frame (min, max, average of CurrentFps).
void UpdateOverlayStatistics();
// The sound counts of the "debug" 2 overlay ("Sound:" the sound sources,
// "DupS:" the extra voice copies), read through the sound subsystem's
// functions that the application sets at start-up; 0 while unset.
extern int32_t (*OverlaySoundSources)();
extern int32_t (*OverlayDuplicatedSounds)();


// The frame profiler: measures every frame with the performance counter,
// keeps named timing sections (per-frame totals, a 50-frame average, the
// smallest and largest frame totals) and, while the console's "profile" mode
// is non-zero, shows the frame time and a table of sections with bars.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/process.h"

class ProfilerSection {
 public:
  static constexpr int kRingSize = 50;

  explicit ProfilerSection(uint8_t displayOrder) : m_displayOrder(displayOrder) {}

  // Closes the section's frame: with as many stops as starts, the frame total
  // enters the ring, the extremes and the average; otherwise (left open or
  // closed twice) the last frame's total becomes the smallest total and the
  // frame's ticks are dropped.
  void EndFrame();

  int64_t GetMinTicks() const { return m_minTicks; }
  int64_t GetMaxTicks() const { return m_maxTicks; }
  float GetAverageTicks() const { return m_averageTicks; }
  uint8_t GetDisplayOrder() const { return m_displayOrder; }
  bool IsRunning() const { return m_running != 0; }
  int64_t GetLastFrameTicks() const { return m_lastFrameTicks; }
  int GetCallCount() const { return m_calls; }

  // Records a start or a stop at the given counter value (under the manager's lock).
  void Start(int64_t ticks);
  void Stop(int64_t ticks);

 private:
  int64_t m_minTicks = INT64_MAX;
  int64_t m_maxTicks = INT64_MIN;
  int64_t m_lastFrameTicks = 0;
  float m_averageTicks = 0.0f;
  int m_calls = 0;
  uint8_t m_displayOrder;
  uint8_t m_running = 0;
  int64_t m_ring[kRingSize] = {};
  int m_ringIndex = 0;
  std::vector<int64_t> m_startTicks;
  std::vector<int64_t> m_stopTicks;
};

// Where the profiler's display goes: texts to the interface's screen-text
// queue, bars to the debug drawer's screen rectangles.
class ProfilerOutput {
 public:
  virtual ~ProfilerOutput() = default;
  virtual void AddScreenText(int font, float x, float y, const std::string& text, DWORD colour,
                             int size) = 0;
  virtual void AddScreenRect(float x1, float y1, float x2, float y2, DWORD colour) = 0;
};

// A counter source: the performance counter, or a test's clock.
using ProfilerCounterFn = int64_t (*)();

class ProfilerManager {
 public:
  static constexpr int kMaxRows = 25;

  // Reads the counter frequency once; the previous report time starts at now.
  ProfilerManager();
  ProfilerManager(ProfilerCounterFn counter, ProfilerCounterFn frequency);
  // Reports every section still running to the engine log, then frees them.
  ~ProfilerManager();
  ProfilerManager(const ProfilerManager&) = delete;
  ProfilerManager& operator=(const ProfilerManager&) = delete;

  // Once per frame from the main loop: measures the frame, shows the display
  // when the "profile" mode is on, and closes every section's frame.
  void Report();

  // Opens a timing of the named section (created with the display order on
  // first use; larger orders are listed first) and closes it. Any thread.
  void StartSection(const std::string& name, uint8_t displayOrder);
  void StopSection(const std::string& name);

  // The display's destination (null: the default, screen texts and bars).
  void SetOutput(ProfilerOutput* output) { m_output = output; }

  float GetSmoothedFrameTime() const { return m_smoothedFrameTime; }
  int64_t GetFrameTicks() const { return m_frameTicks; }
  int64_t GetFrequency() const { return m_frequency; }
  // The section of that name, or null.
  const ProfilerSection* FindSection(const std::string& name) const;

 private:
  void ShowDisplay(int mode);

  ProfilerCounterFn m_counter;
  std::map<std::string, std::unique_ptr<ProfilerSection>> m_sections;
  int64_t m_previousTicks = 0;
  int64_t m_nowTicks = 0;
  int64_t m_frameTicks = 0;
  int64_t m_frequency = 1;
  float m_smoothedFrameTime = 0.0f;
  CRITICAL_SECTION m_lock;
  ProfilerOutput* m_output = nullptr;
};

// The profiler, created on first use; the entry calls it before the main loop.
// The output the display uses when a manager has none of its own (the
// application sets the one that writes to the screen at start-up).
void SetDefaultProfilerOutput(ProfilerOutput* output);
ProfilerManager* GetProfilerManager();
// Frees the profiler (when the game object is destroyed); a later
// GetProfilerManager makes a new one.
void DestroyProfilerManager();

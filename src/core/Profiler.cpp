/*
 * Times named stretches of code and whole frames, and draws the results as rows of text with bars.
 * StartSection and StopSection append counter values to a section under the lock; Report, once per
 * frame, measures the frame, draws the table if the profile variable asks for it, and then closes
 * every section's frame. Averages on screen therefore run up to the previous frame. The single
 * manager is created on first request.
 */
#include "core/Profiler.h"

#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"

namespace {

// The output the display goes to when none was set (the application sets it).
std::atomic<ProfilerOutput*> g_defaultOutput{nullptr};

// The newest frame weighs about 1/30: after a steady 0.016 s, one frame of 0.046 s moves the
// smoothed time only to 0.017 s.
constexpr float kSmoothing = 0.033333335f;
constexpr DWORD kTextColour = 0xFF00FF00u;
constexpr DWORD kBarBackColour = 0xFFFFFFFFu;
constexpr DWORD kBarColour = 0xFFFF0000u;
constexpr int kTextSize = 128;
constexpr int kTextFont = 0;

int64_t PerformanceCounter() {
  LARGE_INTEGER value;
  QueryPerformanceCounter(&value);
  return value.QuadPart;
}

int64_t PerformanceFrequency() {
  LARGE_INTEGER value;
  QueryPerformanceFrequency(&value);
  return value.QuadPart;
}


std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 511 characters and still ends in a zero.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

std::atomic<ProfilerManager*> g_profiler{nullptr};
std::mutex g_profilerCreation;

}  // namespace

void ProfilerSection::Start(int64_t ticks) {
  m_startTicks.push_back(ticks);
  m_running = 1;
  ++m_calls;
}

void ProfilerSection::Stop(int64_t ticks) {
  m_stopTicks.push_back(ticks);
  m_running = 0;
}

void ProfilerSection::EndFrame() {
  ++m_ringIndex;
  // A frame in which the section was not used is balanced too, with total 0, so it pulls the
  // minimum down to 0.
  if (m_startTicks.size() == m_stopTicks.size()) {
    int64_t total = 0;
    // Pairing by position is enough even for nested timings, as only the sum counts: starts 10, 20
    // and stops 30, 50 give 50 either way.
    for (size_t i = 0; i < m_startTicks.size(); ++i) total += m_stopTicks[i] - m_startTicks[i];
    if (total > m_maxTicks) m_maxTicks = total;
    if (total < m_minTicks) m_minTicks = total;
    m_lastFrameTicks = total;
    m_startTicks.clear();
    m_stopTicks.clear();
    // Unbalanced frames advance the index without storing, so it may be far past the end here; it
    // has to be wrapped before the store.
    if (m_ringIndex >= kRingSize) m_ringIndex = 0;
    m_ring[m_ringIndex] = total;
    int64_t sum = 0;
    for (int64_t t : m_ring) sum += t;
    // 0.02 is 1/50, the whole ring, and unfilled slots count as zero: a first frame of 5000 ticks
    // gives an average of 100.
    m_averageTicks = static_cast<float>(sum) * 0.02f;
    m_calls = 0;
  } else {
    m_lastFrameTicks = m_minTicks;
    m_startTicks.clear();
    m_stopTicks.clear();
  }
}

ProfilerManager::ProfilerManager() : ProfilerManager(PerformanceCounter, PerformanceFrequency) {}

ProfilerManager::ProfilerManager(ProfilerCounterFn counter, ProfilerCounterFn frequency)
    : m_counter(counter) {
  m_frequency = frequency();
  // Report divides by the frequency, so it must not be zero.
  if (m_frequency <= 0) m_frequency = 1;
  // Measured from the profiler's creation, so the first frame is not the
  // whole time since the counter started.
  m_previousTicks = m_counter();
  m_nowTicks = m_previousTicks;
  InitializeCriticalSection(&m_lock);
}

ProfilerManager::~ProfilerManager() {
  for (const auto& entry : m_sections) {
    if (entry.second->IsRunning())
      LogWrite(1, entry.first + " started ", ".\\Boxes\\Profiler\\profilerManager.cpp", 32);
  }
  m_sections.clear();
  DeleteCriticalSection(&m_lock);
}

void ProfilerManager::StartSection(const std::string& name, uint8_t displayOrder) {
  const int64_t now = m_counter();
  EnterCriticalSection(&m_lock);
  std::unique_ptr<ProfilerSection>& section = m_sections[name];
  if (!section) section.reset(new ProfilerSection(displayOrder));
  section->Start(now);
  LeaveCriticalSection(&m_lock);
}

void ProfilerManager::StopSection(const std::string& name) {
  // Read before waiting for the lock, so the wait is not added to the section's time.
  const int64_t now = m_counter();
  EnterCriticalSection(&m_lock);
  auto it = m_sections.find(name);
  if (it != m_sections.end()) it->second->Stop(now);
  LeaveCriticalSection(&m_lock);
}

const ProfilerSection* ProfilerManager::FindSection(const std::string& name) const {
  auto it = m_sections.find(name);
  return it == m_sections.end() ? nullptr : it->second.get();
}

void ProfilerManager::Report() {
  m_nowTicks = m_counter();
  m_frameTicks = m_nowTicks - m_previousTicks;
  m_previousTicks = m_nowTicks;
  m_smoothedFrameTime =
      (static_cast<float>(m_frameTicks) / static_cast<float>(m_frequency)) * kSmoothing +
      m_smoothedFrameTime * (1.0f - kSmoothing);

  // Sections may be opened and closed from other threads: the frame's close
  // and the display read them under the lock.
  EnterCriticalSection(&m_lock);
  const int mode = cv::profile;
  // Has to come before the loop below, since EndFrame resets the call counts that the table shows.
  if (mode != 0) ShowDisplay(mode);
  for (auto& entry : m_sections) entry.second->EndFrame();
  LeaveCriticalSection(&m_lock);
}

void ProfilerManager::ShowDisplay(int mode) {
  ProfilerOutput* out = m_output ? m_output : g_defaultOutput.load();
  if (!out) return;
  const float sx = ScreenWidth / 1024.0f;
  // The layout is in 1024x768 units (0.0013020834 is 1/768): at a height of 960, a y of 20 lands
  // on 25.
  const float sy = ScreenHeight * 0.0013020834f;
  out->AddScreenText(kTextFont, 0.0f, 0.0f, Format("frame time = %f", m_smoothedFrameTime), kTextColour,
                     kTextSize);

  const float frame = static_cast<float>(m_frameTicks);
  float y = 0.0f;
  int rows = 0;
  for (int order = 255; order >= 0 && rows < kMaxRows; --order) {
    // Sections of equal order come out by name, as the map is sorted.
    for (const auto& entry : m_sections) {
      if (rows >= kMaxRows) break;
      const ProfilerSection& s = *entry.second;
      if (s.GetDisplayOrder() != order) continue;
      ++rows;
      y += 20.0f;
      const float average = s.GetAverageTicks();
      const double percent = m_frameTicks > 0 ? average * 100.0f / frame : 0.0;
      const char* name = entry.first.c_str();
      std::string row;
      switch (mode) {
        case 1: row = Format("%s procents = %f", name, percent); break;
        case 2: row = Format("%s calls = %d procents = %f", name, s.GetCallCount(), percent); break;
        case 3:
          row = Format("%s calls = %d procents = %f minimalTick = %" PRId64 " maximalTick = %" PRId64, name,
                       s.GetCallCount(), percent, s.GetMinTicks(), s.GetMaxTicks());
          break;
        // Other modes give no text, but the bar is still drawn.
        default: break;
      }
      if (!row.empty()) out->AddScreenText(kTextFont, 0.0f, y * sy, row, kTextColour, kTextSize);
      // An average of 2000 ticks in a frame of 10000 gives 0.2, a bar from 800 to 840. The average
      // can exceed the current frame, hence the limit of 1.
      float f = m_frameTicks > 0 ? average / frame : 0.0f;
      if (f > 1.0f) f = 1.0f;
      out->AddScreenRect(800.0f * sx, (y + 3.0f) * sy, 1000.0f * sx, (y + 17.0f) * sy, kBarBackColour);
      out->AddScreenRect(800.0f * sx, (y + 3.0f) * sy, (800.0f + 200.0f * f) * sx, (y + 17.0f) * sy,
                         kBarColour);
    }
  }
}

void SetDefaultProfilerOutput(ProfilerOutput* output) { g_defaultOutput = output; }

ProfilerManager* GetProfilerManager() {
  ProfilerManager* manager = g_profiler.load();
  if (manager) return manager;
  std::lock_guard<std::mutex> guard(g_profilerCreation);
  // Another thread may have created the manager while this one waited, so the pointer is read
  // again under the lock.
  manager = g_profiler.load();
  if (!manager) {
    manager = new ProfilerManager();
    g_profiler = manager;
  }
  return manager;
}

void DestroyProfilerManager() {
  std::lock_guard<std::mutex> guard(g_profilerCreation);
  // Pointers handed out earlier are invalid after this, so no thread may still be using one.
  delete g_profiler.exchange(nullptr);
}

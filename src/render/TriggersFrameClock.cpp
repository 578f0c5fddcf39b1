/*
 * Advances the clocks from a millisecond timer: MillisecondClock by real time, SceneClock by time
 * scaled with the slow factor.
 */
#include "render/TriggersFrameClock.h"

#include "world/LevelTrigger.h"

std::atomic<double> SceneClock{0.0};
std::atomic<double> PreviousSceneClock{0.0};
std::atomic<int64_t> MillisecondClock{0};

namespace {
uint32_t LastClockMs = 0;
bool HaveLastClockMs = false;
}  // namespace

void ResetFrameClockReference(uint32_t nowMs) {
  LastClockMs = nowMs;
  HaveLastClockMs = true;
}

void AdvanceFrameClocks(uint32_t nowMs, float slowFactor) {
  // The first call takes its own time as the reference, so it advances by zero.
  if (!HaveLastClockMs) ResetFrameClockReference(nowMs);
  // Unsigned difference: correct across the 32-bit wrap of the timer.
  const uint32_t elapsedMs = nowMs - LastClockMs;
  LastClockMs = nowMs;
  // Saved before SceneClock moves, so the difference is this frame's step. With 16 ms at factor
  // 0.5, MillisecondClock gains 16 and SceneClock 0.008.
  PreviousSceneClock.store(SceneClock.load());
  MillisecondClock.store(MillisecondClock.load() + elapsedMs);
  SceneClock.store(SceneClock.load() + static_cast<double>(elapsedMs) * 0.001 * slowFactor);
  AdvanceGameClock();
}

// Frame clock globals that the level triggers and the game clock read.
//
// SceneClock: seconds of scene time (slowed by slow motion); PreviousSceneClock
// its value before this frame's advance; MillisecondClock: real milliseconds.
// Both clocks are saved with the game. They are counted from the integer
// millisecond timer (milliseconds since program start) in doubles, so scene
// time neither stalls nor drifts over long sessions.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<double> SceneClock;
extern std::atomic<double> PreviousSceneClock;
extern std::atomic<int64_t> MillisecondClock;

// The clock step of a frame driver: `nowMs` is timeGetTime() (milliseconds
// since program start, wrapping at 2^32); the scene clock advances by the
// elapsed real time times `slowFactor` (1 outside slow motion), then the game
// calendar advances (AdvanceGameClock).
void AdvanceFrameClocks(uint32_t nowMs, float slowFactor);
// Sets the reference time of the next advance without advancing (a level start
// does this so that SceneClock does not count the loading time).
void ResetFrameClockReference(uint32_t nowMs);

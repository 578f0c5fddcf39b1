// Frame clock globals written by the frame drivers.
#pragma once

#include <atomic>

extern std::atomic<float> FrameTime;    // seconds of the last frame
extern std::atomic<float> SmoothedFps;  // smoothed frames per second

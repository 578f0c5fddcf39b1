/*
 * Defines the shared timing values, starting at 30 frames per second so that early readers never
 * divide by zero.
 */
#include "render/FrameClock.h"

std::atomic<float> FrameTime{1.0f / 30.0f};
std::atomic<float> SmoothedFps{30.0f};

/*
 * Holds the shared frame rate, atomic and 30 until something writes it.
 */
#include "render/VideoFrameClock.h"

std::atomic<float> CurrentFps{30.0f};

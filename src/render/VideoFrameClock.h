// The measured frames per second that video textures advance by (a minimal
// home until the frame clock keeps it).
#pragma once

#include <atomic>

extern std::atomic<float> CurrentFps;

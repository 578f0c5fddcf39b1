// Temporary homes of console variables and command-line values that the
// worker and the level start read; the console table replaces them.
#pragma once

#include <atomic>
#include <cstdint>

// "bugs": the fixed step is not capped at 1/60 s while it is on (default 1).
extern std::atomic<int32_t> cv_bugs;
// "light_disable_dist": shadow lights farther from the camera are not drawn (default 5000).
extern std::atomic<float> cv_light_disable_dist;
// The level named by "startLevel.txt" (filled with the command line).
extern char StartLevelName[512];

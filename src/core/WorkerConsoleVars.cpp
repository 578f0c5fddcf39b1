/*
 * Gives the shared variables their defaults and an empty level name.
 */
#include "core/WorkerConsoleVars.h"

std::atomic<int32_t> cv_bugs{1};
std::atomic<float> cv_light_disable_dist{5000.0f};
char StartLevelName[512] = {};

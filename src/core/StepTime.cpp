#include "core/StepTime.h"

namespace {
// One record for the program's run: the frame reads it on the main thread
// while a level release restarts it, so it is zeroed rather than freed.
StepTime g_stepTime;
}  // namespace

StepTime* GetStepTime() { return &g_stepTime; }

void DestroyStepTime() { g_stepTime = StepTime(); }

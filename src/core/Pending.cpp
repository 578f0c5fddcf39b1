/*
 * Gives the benchmark state and placeholder set-up and release functions that do nothing.
 */
#include "core/Pending.h"

std::atomic<int32_t> BenchmarkState{0};
int InitApp(HINSTANCE, int) { return 0; }
void ReleaseRenderDevice() {}

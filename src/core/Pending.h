// Declarations of services that other units provide; kept here only until
// those units land, then this file goes away.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/win32/win32_types.h"

extern std::atomic<int32_t> BenchmarkState;

// Application set-up and device.
int InitApp(HINSTANCE instance, int showCommand);
void ReleaseRenderDevice();

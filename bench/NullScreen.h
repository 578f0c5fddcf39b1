// The 1024 x 768 screen of the interface benchmarks, on a null device that
// draws nothing (what is timed is the engine's own work).
#pragma once

#include <benchmark/benchmark.h>

#include "../tests/support/NullTestDevice.h"
#include "core/Config.h"
#include "device/RenderDevice.h"

// Sets the screen size and opens `null` as the render device; false, with
// the benchmark marked as skipped, when the device cannot be opened.
inline bool OpenNullScreen(benchmark::State& state, NullTestDevice& null) {
  ScreenWidth = 1024;
  ScreenHeight = 768;
  if (null.Open(NullTestDevice::Params(1024, 768)) != D3D_OK) {
    state.SkipWithError("no null device");
    return false;
  }
  RenderDevice.device = null.device;
  return true;
}

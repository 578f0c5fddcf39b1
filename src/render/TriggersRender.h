// Render-side state that trigger actions switch: the level lights' effect
// kinds and the benchmark record.
// Minimal homes until the renderer and visual effects own them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Emitter instances, the animated level records (light bolts) and the zone
// portals are the scene tables of world/SceneRecords.h.

// The lights' effect kinds: render/WorldLights.h.
#include "render/WorldLights.h"

// The benchmark record and results.
struct BenchmarkSample {
  float fps = 0.0f;
  float time = 0.0f;
  int32_t polygons = 0;
};
extern std::vector<BenchmarkSample> BenchmarkSamples;
extern float AverageFps, MinFps, MaxFps;
extern float BenchmarkResultAverage, BenchmarkResultMin, BenchmarkResultMax;
// Set when the program runs in benchmark mode.
extern uint8_t BenchmarkMode;

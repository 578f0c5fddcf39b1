// Render-side state that trigger actions switch: the level lights' effect
// kinds and the benchmark record.
// Minimal homes until the renderer and visual effects own them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Emitter instances, the animated level records (light bolts) and the zone
// portals are the scene tables of world/SceneRecords.h.

// Effect kind of each light of the main map's light list (7 on, 8 off, other
// values animate).
void SetLevelLightEffect(int32_t light, uint8_t kind);
int32_t GetLevelLightEffect(int32_t light);  // -1 for no such light
int32_t GetLevelLightCount();
// Every enabled light inside level volume `volume` gets effect kind `kind`.
void SetLightsInVolumeEffect(int32_t volume, uint8_t kind);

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

/*
 * Holds the benchmark globals: an empty sample list, zeroed results and the mode off.
 */
#include "render/TriggersRender.h"


std::vector<BenchmarkSample> BenchmarkSamples;
float BenchmarkResultAverage = 0.0f, BenchmarkResultMin = 0.0f, BenchmarkResultMax = 0.0f;
uint8_t BenchmarkMode = 0;

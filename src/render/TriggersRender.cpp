#include "render/TriggersRender.h"

#include <cmath>
#include <cstring>

#include "world/LevelMapFile.h"

std::vector<BenchmarkSample> BenchmarkSamples;
float BenchmarkResultAverage = 0.0f, BenchmarkResultMin = 0.0f, BenchmarkResultMax = 0.0f;
uint8_t BenchmarkMode = 0;

namespace {
std::vector<uint8_t> LightEffects;

int32_t MainMapLightCount() { return static_cast<int32_t>(LevelMaps[0].lights.size()); }

void FitLightEffects() {
  const size_t count = static_cast<size_t>(MainMapLightCount());
  if (LightEffects.size() != count) LightEffects.resize(count, 0);
}
}  // namespace

int32_t GetLevelLightCount() { return MainMapLightCount(); }

void SetLevelLightEffect(int32_t light, uint8_t kind) {
  FitLightEffects();
  if (light < 0 || static_cast<size_t>(light) >= LightEffects.size()) return;
  LightEffects[static_cast<size_t>(light)] = kind;
}

int32_t GetLevelLightEffect(int32_t light) {
  FitLightEffects();
  if (light < 0 || static_cast<size_t>(light) >= LightEffects.size()) return -1;
  return LightEffects[static_cast<size_t>(light)];
}

#include "world/SceneRecords.h"

void SetLightsInVolumeEffect(int32_t volume, uint8_t kind) {
  if (volume < 0 || static_cast<size_t>(volume) >= LevelVolumeRecords.size()) return;
  const LevelVolumeRecord& v = LevelVolumeRecords[static_cast<size_t>(volume)];
  const int32_t count = MainMapLightCount();
  for (int32_t i = 0; i < count; ++i) {
    const MapLight* light = LevelMaps[0].lights[static_cast<size_t>(i)].get();
    if (!light || !light->inUse) continue;
    bool inside = true;
    for (int axis = 0; axis < 3; ++axis)
      if (std::fabs(light->position[axis] - v.boxCentre[axis]) > v.halfExtents[axis]) inside = false;
    if (inside) SetLevelLightEffect(i, kind);
  }
}

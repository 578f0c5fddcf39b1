#include "render/InitAppPostProcess.h"

#include "core/Config.h"

// Only the copies every level makes; the per-level switch tables come with
// the post-processing manager.
void PostProcessManager::ApplyQuality(int32_t) {
  ParallaxMapping = ParallaxOption;
  LevelBumpMapping = BumpOption;
  BumpMapping = 0;
  AmbientOcclusion = 0;
  HdrEffects = 0;
}

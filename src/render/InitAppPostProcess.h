// The post-processing manager's quality presets, applied at start-up.
#pragma once

#include <cstdint>

struct PostProcessManager {
  // Sets the quality switches for graphics quality level 0 to 4.
  static void ApplyQuality(int32_t level);
};

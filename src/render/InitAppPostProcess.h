// The post-processing manager: its quality presets, applied at start-up, and
// what a level start resets.
#pragma once

#include <cstdint>

struct PostProcessManager {
  // Sets the quality switches for graphics quality level 0 to 4.
  static void ApplyQuality(int32_t level);
  static void Init();
  static void SetFade(float value);
  // The post-processing passes over the composed frame (render/PostProcessPasses.cpp).
  static void RunPasses();
};

// The frame's counters of the statistics overlay: vertices and triangles
// drawn in the frame, to which every effect pass adds what it draws. The
// frame drivers reset them at the start of a frame.
#pragma once

#include <atomic>
#include <cstdint>

struct FrameDrawCounterRecord {
  std::atomic<uint32_t> vertices{0};
  std::atomic<uint32_t> triangles{0};
  std::atomic<uint32_t> objects{0};
  void Add(uint32_t v, uint32_t t) {
    vertices += v;
    triangles += t;
  }
  void Reset() {
    vertices = 0;
    triangles = 0;
    objects = 0;
  }
};
extern FrameDrawCounterRecord FrameDrawCounters;

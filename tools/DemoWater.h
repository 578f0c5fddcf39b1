// The demo's water textures: the animated water set (four frames of soft
// blue-green ripples, "textures/water/water000.dds" ..
// "textures/water/water003.dds") and the wave normal map of shader water
// ("textures/WATER/new/waves.dds").
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "DemoParticles.h"

namespace demowater {

constexpr uint32_t kSize = 64;
constexpr int kFrames = 4;

// Ripples that tile: whole periods of sines across the square, shifted
// by a quarter period per frame.
inline float Ripple(uint32_t x, uint32_t y, int frame) {
  const float tau = 6.2831853f, u = float(x) / kSize, v = float(y) / kSize, phase = float(frame) * tau / kFrames;
  return 0.5f + 0.25f * std::sin(tau * 2.0f * u + phase) * std::cos(tau * 3.0f * v - phase) +
         0.25f * std::sin(tau * (u + 2.0f * v) * 2.0f - phase);
}

inline std::vector<uint8_t> WaterFrame(int frame) {
  return demoparticles::ArgbDds(kSize, [frame](uint32_t x, uint32_t y) {
    const float r = Ripple(x, y, frame);
    const uint32_t red = uint32_t(40.0f + 60.0f * r), green = uint32_t(110.0f + 90.0f * r),
                   blue = uint32_t(150.0f + 100.0f * r);
    return 0xFF000000u | red << 16 | green << 8 | blue;
  });
}

// The wave normal map: the ripple's slopes as a tangent-space normal.
inline std::vector<uint8_t> WaveMap() {
  return demoparticles::ArgbDds(kSize, [](uint32_t x, uint32_t y) {
    const float dx = Ripple((x + 1) % kSize, y, 0) - Ripple((x + kSize - 1) % kSize, y, 0);
    const float dy = Ripple(x, (y + 1) % kSize, 0) - Ripple(x, (y + kSize - 1) % kSize, 0);
    float nx = -dx * 4.0f, ny = -dy * 4.0f, nz = 1.0f;
    const float l = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= l, ny /= l, nz /= l;
    auto c = [](float f) { return uint32_t((f * 0.5f + 0.5f) * 255.0f); };
    return 0xFF000000u | c(nx) << 16 | c(ny) << 8 | c(nz);
  });
}

inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Files() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  for (int f = 0; f < kFrames; ++f)
    out.push_back({"textures/water/water00" + std::to_string(f) + ".dds", WaterFrame(f)});
  out.push_back({"textures/WATER/new/waves.dds", WaveMap()});
  return out;
}

}  // namespace demowater

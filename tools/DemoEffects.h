// The demo's effect content: the black-and-white noise texture of the
// volumetric light pass, and a beam of light under the warm lamp of the
// first room (a volumetric light model: a cone hanging from the lamp with a
// streaked texture of its own). Shared by the demo content generator, the
// demo level (which places the beam) and the tests.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "MeshWriter.h"

namespace demoeffects {

constexpr const char* kNoiseTexture = "textures/eff/bwnoise.bmp";
constexpr const char* kBeamTexture = "textures/eff/beam.bmp";
// A static mesh of the level: the scene export names it "static_lightbeam.msh".
constexpr const char* kBeamModel = "models/static_lightbeam.msh";

// The beam: its apex at the model's origin, opening downwards to a circle of
// kBeamRadius at kBeamHeight below it; it fades out kBeamLength from the apex.
constexpr float kBeamHeight = 145.0f, kBeamRadius = 110.0f, kBeamLength = 195.0f;
constexpr int kBeamSegments = 32, kBeamRings = 4;
// Brightness 10 / density.
constexpr float kBeamDensity = 10.0f;
constexpr uint8_t kBeamColour[3] = {255, 214, 150};
constexpr uint8_t kBeamKind = 2;  // with the scrolling noise

// A 24-bit bottom-up BMP; pixel(x, y) gives (r, g, b) with y = 0 the top row.
template <typename Pixel>
std::vector<uint8_t> Bmp(int width, int height, Pixel pixel) {
  const int rowBytes = (width * 3 + 3) & ~3;
  const uint32_t pixels = uint32_t(rowBytes * height);
  std::vector<uint8_t> b(54 + pixels, 0);
  auto u16 = [&b](size_t o, uint16_t v) { b[o] = uint8_t(v), b[o + 1] = uint8_t(v >> 8); };
  auto u32 = [&b](size_t o, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[o + k] = uint8_t(v >> (8 * k));
  };
  b[0] = 'B', b[1] = 'M';
  u32(2, uint32_t(b.size()));
  u32(10, 54);
  u32(14, 40);
  u32(18, uint32_t(width));
  u32(22, uint32_t(height));
  u16(26, 1);
  u16(28, 24);
  u32(34, pixels);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &b[54 + size_t(rowBytes) * size_t(height - 1 - y)];
    for (int x = 0; x < width; ++x) {
      const std::array<uint8_t, 3> c = pixel(x, y);
      row[3 * x] = c[2], row[3 * x + 1] = c[1], row[3 * x + 2] = c[0];
    }
  }
  return b;
}

// Value noise that tiles: random lattice values of a few octaves, smoothly
// interpolated, from a fixed seed.
inline std::vector<uint8_t> NoiseTexture(int size = 128) {
  uint32_t seed = 12345u;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 16) & 0x7FFF) / 32767.0f;
  };
  std::vector<float> sum(size_t(size) * size, 0.0f);
  float weight = 0.0f;
  for (int cells = 4, octave = 0; cells <= 32; cells *= 2, ++octave) {
    std::vector<float> lattice(size_t(cells) * cells);
    for (float& v : lattice) v = next();
    const float w = 1.0f / float(1 << octave);
    weight += w;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const float fx = float(x) * cells / size, fy = float(y) * cells / size;
        const int x0 = int(fx), y0 = int(fy);
        float tx = fx - x0, ty = fy - y0;
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        auto at = [&](int i, int j) { return lattice[size_t((j % cells) * cells + (i % cells))]; };
        const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
        const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
        sum[size_t(y) * size + x] += w * (top + (bottom - top) * ty);
      }
  }
  return Bmp(size, size, [&](int x, int y) {
    const uint8_t v = uint8_t(std::lround(255.0f * sum[size_t(y) * size + x] / weight));
    return std::array<uint8_t, 3>{v, v, v};
  });
}

// The beam's own texture: u runs around the beam, v along it. Soft
// streaks of light (periodic in u, so the seam does not show), warm white.
inline float BeamStreaks(float u) {
  const float pi2 = 6.2831853f;
  return 0.72f + 0.14f * std::sin(pi2 * 3 * u) + 0.09f * std::sin(pi2 * 7 * u + 1.3f) +
         0.05f * std::sin(pi2 * 13 * u + 0.4f);
}
inline std::vector<uint8_t> BeamTexture(int size = 64) {
  return Bmp(size, size, [size](int x, int) {
    const uint8_t v = uint8_t(std::lround(255.0f * BeamStreaks((x + 0.5f) / size)));
    return std::array<uint8_t, 3>{v, v, v};
  });
}

// The cone: kBeamRings + 1 rings of kBeamSegments + 1 vertices (the seam
// doubled for its texture coordinates), one bone holding every vertex, no
// colliders; its volumetric kind, density, length and colour set.
inline meshwriter::Mesh BeamMesh() {
  meshwriter::Mesh m;
  const float slope = kBeamRadius / kBeamHeight;
  const float norm = std::sqrt(1.0f + slope * slope);
  for (int ring = 0; ring <= kBeamRings; ++ring) {
    const float t = float(ring) / kBeamRings;
    for (int s = 0; s <= kBeamSegments; ++s) {
      const float u = float(s) / kBeamSegments, a = 6.2831853f * u;
      const float c = std::cos(a), sn = std::sin(a);
      m.positions.push_back({kBeamRadius * t * c, -kBeamHeight * t, kBeamRadius * t * sn});
      // Outwards and up: the surface of a cone opening downwards.
      m.normals.push_back({c / norm, slope / norm, sn / norm});
      m.uvs.push_back({u, t});
    }
  }
  const int row = kBeamSegments + 1;
  for (int ring = 0; ring < kBeamRings; ++ring)
    for (int s = 0; s < kBeamSegments; ++s) {
      const uint16_t a = uint16_t(ring * row + s), b = uint16_t(a + 1), c = uint16_t(a + row), d = uint16_t(c + 1);
      for (uint16_t i : {a, c, b, b, c, d}) m.triangles.push_back(i);
    }
  meshwriter::Bone root;
  root.name = "Bip01";
  root.boxHalf = {kBeamRadius, kBeamHeight, kBeamRadius};
  for (uint16_t i = 0; i < m.positions.size(); ++i) root.rigidVertices.push_back(i);
  m.bones.push_back(root);
  m.materials.push_back({kBeamTexture, m.triangles});
  m.volumetricKind = kBeamKind;
  m.volumetricDensity = kBeamDensity;
  m.volumetricLength = kBeamLength;
  for (int k = 0; k < 3; ++k) m.volumetricColour[k] = kBeamColour[k];
  return m;
}

// The files above by their paths in the game folder.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> Files() {
  return {{kNoiseTexture, NoiseTexture()}, {kBeamTexture, BeamTexture()}, {kBeamModel, meshwriter::Write(BeamMesh())}};
}

}  // namespace demoeffects

// A generated level for the octree walk's tests and benchmark: a grid of
// nodes of random small quads and triangles (facing the six axis directions,
// one-sided and two-sided materials) and walls of portal quads across the
// level. Deterministic for a seed. Header-only (the benchmark includes it).
#pragma once

#include <cstdint>
#include <random>

#include "../support/MapWriter.h"
#include "device/ViewFrustum.h"
#include "device/CameraState.h"
#include "world/LevelMapFile.h"

namespace genlevel {

struct Options {
  int grid = 8;               // grid x grid nodes in x and z
  int polygonsPerNode = 60;
  int portals = 6;            // portal quads, spread over the level
  float nodeSize = 1000.0f;
  float height = 600.0f;
  int materials = 4;          // even materials one-sided, odd two-sided
  uint32_t seed = 7;
};

inline mapwriter::Map Generate(const Options& o) {
  std::mt19937 rng(o.seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  mapwriter::Map m;
  const float size = o.grid * o.nodeSize;
  m.min = {0, 0, 0};
  m.max = {size, o.height, size};
  for (int gx = 0; gx < o.grid; ++gx)
    for (int gz = 0; gz < o.grid; ++gz) {
      mapwriter::Node n;
      const float x0 = gx * o.nodeSize, z0 = gz * o.nodeSize;
      n.min = {x0, 0, z0};
      n.max = {x0 + o.nodeSize, o.height, z0 + o.nodeSize};
      for (int p = 0; p < o.polygonsPerNode; ++p) {
        const bool quad = (rng() & 1) != 0;
        const int axis = int(rng() % 3);
        const float sign = (rng() & 1) ? 1.0f : -1.0f;
        const float extent = 20.0f + 80.0f * unit(rng);
        std::array<float, 3> c = {x0 + extent + (o.nodeSize - 2 * extent) * unit(rng),
                                  extent + (o.height - 2 * extent) * unit(rng),
                                  z0 + extent + (o.nodeSize - 2 * extent) * unit(rng)};
        const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
        mapwriter::Polygon poly;
        poly.firstVertex = uint16_t(n.positions.size());
        poly.flags = quad ? 0x1 : 0x0;
        poly.material = uint16_t(rng() % uint32_t(o.materials));
        poly.lightMapPage = 0;
        poly.normal = {0, 0, 0};
        poly.normal[axis] = sign;
        const float du[4] = {-1, 1, -1, 1}, dv[4] = {-1, -1, 1, 1};
        for (int k = 0; k < (quad ? 4 : 3); ++k) {
          std::array<float, 3> v = c;
          v[ua] += du[k] * extent;
          v[va] += dv[k] * extent;
          n.positions.push_back(v);
          n.uvs.push_back({du[k], dv[k], 0.5f, 0.5f});
        }
        n.polygons.push_back(poly);
      }
      m.nodes.push_back(n);
    }
  mapwriter::Page page;
  page.width = page.height = 4;
  page.texels = mapwriter::HdrTexels(std::vector<std::array<float, 3>>(16, {0.5f, 0.5f, 0.5f}));
  m.pages.push_back(page);
  for (int i = 0; i < o.materials; ++i) {
    mapwriter::Record r = mapwriter::MaterialRecord("textures/gen" + std::to_string(i) + ".dds");
    if (i % 2) r.Put<uint8_t>(256, 128);  // two-sided
    m.materials.push_back(r);
  }
  m.lights.push_back(mapwriter::LightRecord(1, {0, 1000, 0}, {0, -1, 0}));
  // Portal quads: walls across x at every few nodes, each a square in y and z.
  for (int k = 0; k < o.portals; ++k) {
    const float x = (1 + (k % (o.grid - 1))) * o.nodeSize;
    const float zc = (0.5f + float((k * 5) % o.grid)) * o.nodeSize;
    const float h = 0.45f * o.nodeSize;
    m.portals.push_back(mapwriter::PortalRecord(
        {{{x, 0, zc - h}, {x, o.height, zc - h}, {x, o.height, zc + h}, {x, 0, zc + h}}}));
  }
  return m;
}

// The brute-force frame test of one polygon of a loaded map: the one-sided
// test from the eye, the frustum's six planes and (withPortals) the frame's
// portal frustums.
inline bool PolygonPassesFrameTests(const LevelMap& map, const MapNode& node, size_t i, bool withPortals) {
  const MapPolygon& p = node.polygons[i];
  const PolygonBounds& b = node.polygonBounds[i];
  const MapMaterial& m = map.materials[map.usedMaterials[p.material].material];
  const D3DXVECTOR3 eye(CameraState.eye);
  if (m.twoSided == 0 && D3DXVec3Dot(&p.normal, &eye) + p.planeD < 0.0f) return false;
  if (!FrameViewFrustum.IsBoxInside(b.max, b.min)) return false;
  return !withPortals || FrameViewFrustum.BoxVisibleThroughPortals(b.max, b.min, nullptr);
}

}  // namespace genlevel

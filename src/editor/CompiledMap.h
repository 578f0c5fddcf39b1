// The compiled scene: what the stages after the scene reading make of it and
// hand on (merged polygons, static meshes, light-map blocks and pages).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "editor/LightmapPages.h"
#include "editor/MapPolygon.h"

namespace mapc {

// A static mesh with its model: world-space vertices and baked colours.
struct MeshBake {
  int32_t model = -1;          // model table index, -1 not found
  std::vector<float> positions, normals;  // world space, 3 floats per vertex
  std::vector<uint16_t> triangles;        // the model's index list, 3 per triangle (empty: none)
  float centre[3] = {}, minMinusCentre[3] = {}, maxMinusCentre[3] = {}, half[3] = {};
  float radius = 0;
  std::vector<uint32_t> colours;          // 0x00RRGGBB per vertex
  int32_t lights[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // dynamic lights, -1 free
  std::vector<uint32_t> lightColours[8];
  size_t VertexCount() const { return positions.size() / 3; }
};

// What the stages after the scene reading make; its geometry is the second
// of the compile's two SceneGeometry records: the merged polygons.
struct CompiledMap : SceneGeometry {
  std::vector<MeshBake> meshes;  // one per static mesh of the scene
  // The light-map blocks while they are computed: the static blocks (entry p
  // belongs to polygon p), then the blocks of the dynamic light slots.
  std::vector<LightmapBlock> LightmapBlockTable;
  uint32_t LightmapBlockCount() const { return uint32_t(LightmapBlockTable.size()); }
  // The computed blocks, moved here whole once every light map is done (the
  // indices stay, so the polygons' block indices and slots stay valid); the
  // page packing reads them and frees each block's lumels as it places it.
  std::vector<LightmapBlock> OutputLightmapBlockTable;
  uint32_t OutputLightmapBlockCount = 0;
  std::vector<std::array<int, 3>> placements;  // per block: page, x, y
  LightmapPages pages;
  uint64_t samplesTaken = 0;  // light samples (rays per lumel x lumels)
  uint64_t lumels = 0;        // lumels of all light-map blocks
  double bakeSeconds = 0;
};

}  // namespace mapc

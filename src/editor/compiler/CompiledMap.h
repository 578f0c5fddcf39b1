// The compiled scene: what the stages after the scene reading make of it and
// hand on (merged polygons, static meshes, light-map blocks and pages).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "editor/lightmaps/LightmapPages.h"
#include "editor/compiler/MapPolygon.h"

namespace mapc {

// A static mesh with its model: world-space vertices and baked colours.
struct MeshBake {
  int32_t model = -1;          // model table index, -1 not found
  std::vector<float> positions, normals;  // world space, 3 floats per vertex
  float centre[3] = {}, minMinusCentre[3] = {}, maxMinusCentre[3] = {}, half[3] = {};
  float radius = 0;
  std::vector<uint32_t> colours;          // 0x00RRGGBB per vertex
  int32_t lights[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // dynamic lights, -1 free
  std::vector<uint32_t> lightColours[8];
  size_t VertexCount() const { return positions.size() / 3; }
};

// The merged geometry (polygons and vertices) with what the stages after the
// merging make of it.
struct CompiledMap : SceneGeometry {
  std::vector<MeshBake> meshes;  // one per static mesh of the scene
  uint32_t quads = 0;
  // The light-map blocks while they are baked: the static blocks (block p
  // belongs to polygon p), then the dynamic ones.
  std::vector<LightmapBlock> LightmapBlockTable;
  // The baked blocks, index for index, once the baking is over: what the
  // packing into pages reads.
  std::vector<LightmapBlock> OutputLightmapBlockTable;
  std::vector<std::array<int, 3>> placements;  // per block: page, x, y
  LightmapPages pages;
  uint64_t samplesTaken = 0;  // light samples (rays per lumel x lumels)
  uint64_t lumels = 0;        // lumels of all light-map blocks
  double bakeSeconds = 0;

  uint32_t LightmapBlockCount() const { return uint32_t(LightmapBlockTable.size()); }
  uint32_t OutputLightmapBlockCount() const { return uint32_t(OutputLightmapBlockTable.size()); }
};

}  // namespace mapc

// The level compiler's back end: triangles merged into quads, light maps
// laid out, baked (omni, directional and spot lights with tinted shadows
// through an occluder grid) and packed into 512 x 512 pages, the octree
// section, and the writer of the level map (".map") and the dynamic-object
// list (".mapnak").
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/AseScene.h"

namespace mapc {

constexpr uint16_t kFree = 0xFFFF;      // a free light slot
constexpr uint32_t kNoBlock = 0xFFFFFFFFu;  // a slot without a block
constexpr int kPageSize = 512;
constexpr int kMaxPages = 256;
constexpr size_t kMaxMaterialPagePairs = 1024;  // what the level world's map reader accepts

struct MergedPolygon {
  uint32_t firstVertex = 0;
  uint32_t flags = 0;
  uint16_t material = 0;
  uint32_t staticBlock = 0;  // block index, later page index
  uint32_t slotBlock[8];     // dynamic light slots: block (later page) index, kNoBlock
  uint16_t slotLight[8];     // and light index, kFree when unused
  float normal[3] = {};
  float d = 0;
  float vertexNormals[4][3] = {};
  uint8_t axis = 0;          // 1 x/y, 2 x/z, 4 z/y
  float rect[4] = {};        // min u, min v, max u, max v
  uint8_t layerPlaced[9] = {};
  uint8_t normalsDiffer = 0;
  uint8_t placed = 0;
  MergedPolygon() {
    for (int k = 0; k < 8; ++k) {
      slotBlock[k] = kNoBlock;
      slotLight[k] = kFree;
    }
  }
  uint32_t Corners() const { return (flags & 1u) ? 4u : 3u; }
};

struct MergedVertex {
  float pos[3] = {};
  float tex[4] = {};      // u, v, light-map u, light-map v
  float layers[16] = {};  // eight u, v pairs of the dynamic light slots
};

// Pairs triangles into flat quads of one material; returns the number of
// quads. The output holds the valid triangles and the quads, in order.
uint32_t FindNGons(std::vector<SceneTriangle>& triangles, std::vector<MergedPolygon>& polygons,
                   std::vector<MergedVertex>& vertices,
                   const std::function<void(uint32_t)>& progress = nullptr);

// Geometry tests of the baker.
bool PointInBox(float minX, float maxX, float minZ, float maxZ, float minY, float maxY, const float p[3]);
// Barycentric weights (beta of B, gamma of C) of p in triangle A, B, C in the
// projection plane of axis (1 x/y, 2 x/z, 4 y/z); true when inside.
bool PolygonPointBarycentric(const float p[3], const float A[3], const float B[3], const float C[3], int axis,
                             float& beta, float& gamma);
bool RayHitsPolygon(const float origin[3], const float dir[3], const float A[3], const float B[3],
                    const float C[3], const float normal[3], float d, int axis, float& beta, float& gamma);
bool RayHitsTriangle(const float origin[3], const float dir[3], const float v0[3], const float v1[3],
                     const float v2[3], float& u, float& v);
float RoundHalfUp(float x);

// The projection plane of a normal: 1 x/y, 2 x/z, 4 z/y (ties: y, then z).
uint8_t ProjectionAxisOf(const float normal[3]);
// The light-map block of a polygon whose rectangle spans eu x ev units in
// its projection plane: one border lumel on each side, 4 to 194 a side.
void LightmapBlockSize(float eu, float ev, int quality, uint32_t flags, uint8_t& width, uint8_t& height);
// Cells per axis of the occluder grid (5 to 32) and of the octree (10 to 32)
// for the level box's extents.
void OccluderGridSize(const float extent[3], uint32_t polygons, int n[3]);
void OctreeGridSize(const float extent[3], int n[3]);
// The unshadowed light of one light at a point with unit normal Nn (blue,
// green, red); false when it gives nothing there.
bool LightTermAt(const SceneLight& light, const float point[3], const float normal[3], bool twoSided, bool toon,
                 float out[3]);

// Light-map block and page packing.
struct LightmapBlock {
  uint8_t width = 0, height = 0;
  std::vector<float> lumels;  // width x height x (blue, green, red)
  uint8_t placed = 0;
};

struct LightmapPage {
  uint32_t used = 0;
  uint16_t size = 0;
  int32_t blocks = 0;
  std::vector<float> texels;       // 512 x 512 x 3
  std::vector<uint8_t> occupancy;  // 512 x 512
  std::vector<uint16_t> firstFree; // 512
  bool Created() const { return !occupancy.empty(); }
};

class LightmapPages {
 public:
  explicit LightmapPages(bool alwaysFits = false, int maxPages = kMaxPages)
      : m_alwaysFits(alwaysFits), m_maxPages(maxPages) {}
  bool Fits(const LightmapPage& page, int x, int y, int width, int height) const;
  // Places a block first-fit; false when no page has room.
  bool Allocate(const LightmapBlock& block, int& page, int& x, int& y);
  std::vector<LightmapPage>& Pages() { return m_pages; }
  uint32_t PageCount() const { return uint32_t(m_pages.size()); }

 private:
  bool m_alwaysFits;
  int m_maxPages;
  std::vector<LightmapPage> m_pages;
};

// Maps block coordinates (0..1) into a block of width w placed at x.
float BlockToPage(float u, int w, int x);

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

// The compiled scene and every stage after the scene reading.
struct CompiledMap {
  std::vector<MeshBake> meshes;  // one per static mesh of the scene
  std::vector<MergedPolygon> polygons;
  std::vector<MergedVertex> vertices;
  uint32_t quads = 0;
  std::vector<LightmapBlock> blocks;
  std::vector<std::array<int, 3>> placements;  // per block: page, x, y
  LightmapPages pages;
  uint64_t samplesTaken = 0;  // light samples (rays per lumel x lumels)
  uint64_t lumels = 0;        // lumels of all light-map blocks
  double bakeSeconds = 0;
};

// Every stage after reading: merge, bake, pack. Returns false with a message
// in error when the compile must stop.
bool BakeScene(AseScene& scene, const CompileSettings& settings, CompiledMap& out, SummaryLog& log,
               std::string& error, const std::function<void(const char*)>& status = nullptr);

// The bytes of the level map and the dynamic-object list.
bool WriteLevelMap(const AseScene& scene, const CompileSettings& settings, CompiledMap& map,
                   std::vector<uint8_t>& mapBytes, std::vector<uint8_t>& nakBytes, SummaryLog& log,
                   std::string& error, const std::function<void(const char*)>& status = nullptr);

// Output names beside the scene: its file name with the extension replaced.
std::string ReplaceExtension(const std::string& path, const char* extension);

// The whole compile of one scene file: reads it, writes "<name>.map",
// "<name>.mapnak" and the summary log "<name>.txt" beside it. Returns 0 on
// success, 1 when the compile stopped (message on stderr and in the log).
int CompileSceneFile(const std::string& scenePath, const CompileSettings& settings,
                     const std::function<void(const char*)>& status = nullptr);

}  // namespace mapc

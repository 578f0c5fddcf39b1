// The level compiler's working polygons: the flag word every triangle and
// polygon carries (set from material and object names), the merged polygon
// record with its light-map fields, the merged vertex and the merged
// geometry.
#pragma once

#include <cstdint>
#include <vector>

namespace mapc {

// The bits of a polygon's flag word (and of a material slot's flags, which
// an object's flags are ORed into for each face).
namespace PolygonFlags {
constexpr uint32_t Quad = 0x1;                 // four vertices, else three
constexpr uint32_t HalfLightmap = 0x2;         // light map halved
constexpr uint32_t QuadrupleLightmap = 0x4;    // light map four times as dense
constexpr uint32_t SmallestLightmap = 0x8;     // 2 x 2 light map
constexpr uint32_t ReceivesNoShadows = 0x10;   // its samples skip the shadow test
constexpr uint32_t Caustic = 0x20;
constexpr uint32_t WaterSine = 0x40;
constexpr uint32_t CastsNoShadow = 0x80;       // never blocks a light
constexpr uint32_t NoCollide = 0x100;          // "nocollide_" objects
constexpr uint32_t NoLighting = 0x200;         // not lit, smallest light map
constexpr uint32_t Reflective = 0x400;         // a material with a reflection map
constexpr uint32_t RandomDarkening = 0x800;    // "dirt": lumels darkened at random
constexpr uint32_t Terrain = 0x1000;
constexpr uint32_t AmbientOnly = 0x2000;       // self-illumination and ambient only
constexpr uint32_t SecondCaustic = 0x4000;
constexpr uint32_t SmoothNormals = 0x8000;     // vertex normals interpolated
constexpr uint32_t EighthLightmap = 0x10000;   // light map divided by 8
constexpr uint32_t Low4Lightmap = 0x20000;
constexpr uint32_t Low8Lightmap = 0x40000;
constexpr uint32_t Hi8Lightmap = 0x80000;
constexpr uint32_t Collide = 0x100000;
constexpr uint32_t Glass = 0x200000;
constexpr uint32_t SelfIllumOnly = 0x400000;   // self-illumination only, no ambient
constexpr uint32_t NoCollideGeometry = 0x800000;  // "no_collide_" objects
constexpr uint32_t NeverShared = 0x80000000u;  // a material slot never shared with an equal one
}  // namespace PolygonFlags

constexpr uint16_t kFree = 0xFFFF;          // a free light slot
constexpr uint32_t kNoBlock = 0xFFFFFFFFu;  // a slot without a block

// One of a polygon's eight dynamic light slots: the light-map block (later
// page) of one dynamic light and that light's index.
struct DynamicLightSlot {
  uint32_t block = kNoBlock;
  uint16_t light = kFree;
};

// A triangle or quad of the merged geometry.
struct MapPolygon {
  uint32_t firstVertex = 0;
  uint32_t flags = 0;  // PolygonFlags
  uint16_t material = 0;
  uint32_t staticBlock = 0;  // block index, later page index
  DynamicLightSlot slots[8];
  float normal[3] = {};
  float d = 0;
  float vertexNormals[4][3] = {};
  uint8_t ProjectionAxis = 0;  // 1 x/y, 2 x/z, 4 z/y
  float LightmapRect[4] = {};  // min u, min v, max u, max v
  uint8_t layerPlaced[9] = {};
  uint8_t normalsDiffer = 0;
  uint8_t placed = 0;
  uint32_t Corners() const { return (flags & PolygonFlags::Quad) ? 4u : 3u; }
};

struct MergedVertex {
  float pos[3] = {};
  float tex[4] = {};      // u, v, light-map u, light-map v
  float layers[16] = {};  // eight u, v pairs of the dynamic light slots
};

// The merged geometry: the triangles and quads the triangle merging makes of
// the scene triangle list, with their own vertex arrays (a polygon's 3 or 4
// vertices consecutive from its first vertex). The light maps, the pages and
// the octree work on it.
struct SceneGeometry {
  std::vector<MapPolygon> polygons;
  std::vector<MergedVertex> vertices;
};

}  // namespace mapc

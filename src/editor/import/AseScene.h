// The scene export read by the level compiler (".ase" text): materials and
// material slots, lights (with volumetric, fire and smoke sources), objects
// (level geometry, portals, mirrors, static meshes, dynamic objects) and the
// scene triangle list in engine coordinates.
//
// The text comes from outside: lines are read into a bounded buffer, every
// count and index from the file is checked, and what is broken is skipped
// with a warning row in the summary log (and on stderr).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/compiler/MapPolygon.h"

namespace mapc {

// Limits of one compile (the capacities of the compiler's tables).
constexpr uint32_t kMaxSceneTriangles = 200000;
constexpr uint32_t kMaxObjectVertices = 600000;
constexpr uint32_t kMaxObjectFaces = 200000;
constexpr uint32_t kMaxMaterialSlots = 65535;
constexpr uint32_t kMaxVolumetricSources = 256;
constexpr uint32_t kMaxSmokeSources = 4096;
constexpr uint32_t kMaxFires = 512;
constexpr uint32_t kMaxLights = 65534;  // light indices of polygon layers are 16-bit
constexpr size_t kAseLineLength = 1024;
// Coordinates beyond this are taken as broken input.
constexpr float kMaxCoordinate = 1.0e7f;

// The map-build settings the compiler reads ("saves/config_map_build.cfg").
struct CompileSettings {
  int Antialiasing = 0;       // 0 none, 1 2x2, 2 3x3, 3 4x4
  int LightmapQuality = 0;    // 0 normal, 1 high, 2 low, 3 lowest
  bool SoftShadows = false;
  bool BuildAmbientOcclusion = false;
  bool QuickCalc = false;
  bool ToonShading = false;
  bool EnableWarnings = false;
  int threads = 0;  // threads of the light-map baking; 0: one per core
  int SamplesPerAxis() const;
};

// The tool status text: every stage of the compile hands it the text of its
// phase and progress (the tool window shows the latest). Null shows nothing.
using StatusText = std::function<void(const char*)>;

// The summary log beside the scene: every line is flushed as it is written,
// so the log is complete up to the last line even when a compile stops.
// Warnings also go to stderr.
class SummaryLog {
 public:
  SummaryLog() = default;
  ~SummaryLog();
  bool Open(const std::string& path);
  void Close();
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A warning row: written to the log and to stderr.
  void Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  uint32_t WarningCount() const { return m_warnings; }
  // Everything written, for tests (kept when no file is open).
  const std::string& Text() const { return m_text; }

 private:
  FILE* m_file = nullptr;
  std::string m_text;
  uint32_t m_warnings = 0;
};

// Level 0 of a blended material's texture as A8R8G8B8 texels, row by row
// (the shadow test reads the alpha of alpha-tested and blended materials).
struct MaterialAlphaImage {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> texels;
};
// The ".dds" picture beside a material's texture path (its extension
// replaced), through the render device; null without a device or file.
std::shared_ptr<const MaterialAlphaImage> LoadMaterialAlphaImage(const char* texturePath);
// The blend of an opacity map by its texels in row order: alpha-tested when
// both a texel with alpha below 8 and one above 248 come before the first
// one in between, else alpha-blended.
uint8_t ClassifyOpacityMap(const MaterialAlphaImage& image);

// A material slot's cull kind.
constexpr uint8_t kCullTwoSided = 0;
constexpr uint8_t kCullOneSided = 0x80;

// A material slot's blend kind. A material with an opacity map is read as
// OpacityMap and classified by its texture's texels at registration:
// AlphaTest (the same value) or Alpha.
namespace BlendKind {
constexpr uint8_t None = 0;
constexpr uint8_t Additive = 1;
constexpr uint8_t Subtractive = 2;
constexpr uint8_t Alpha = 4;
constexpr uint8_t Water = 5;
constexpr uint8_t OpacityMap = 0xFF;
constexpr uint8_t AlphaTest = 0xFF;
}  // namespace BlendKind

// One material slot (852 bytes in the map; the fields the compiler sets).
struct MaterialSlot {
  char path[256] = {};
  uint8_t cull = kCullOneSided;
  uint8_t blend = BlendKind::None;
  uint8_t used = 0;
  float scrollU = 0, scrollV = 0;
  uint32_t flags = 0;
  float selfIllum = 0;
  uint8_t specularKind = 0;
  uint8_t specularLevel = 0;
  // Blends other than none and water: the texture's texels (null when not
  // loaded).
  std::shared_ptr<const MaterialAlphaImage> alphaImage;
};

// The dynamic light number of a static light.
constexpr uint8_t kStaticLight = 0xFF;

// One light (548 bytes in the map).
struct LevelLight {
  uint8_t used = 0;
  uint8_t shadows = 1;
  uint8_t type = 0;  // 0 omni, 1 directional, 2 spot
  float colour[3] = {};
  float intensity = 0;
  uint8_t attenuation = 0;
  float nearDist = 0, farDist = 0;
  float hotspot = 0, falloff = 0;  // cosines of the half angles
  float position[3] = {};
  float direction[3] = {};  // from the target towards the light
  float targetDistance = 0;
  uint8_t dynamicNumber = kStaticLight;
  float phase = 0, speed = 0;
  float plane[4] = {};
  uint8_t specularOff = 0;
  char name[32] = {};
};

struct VolumetricEntry {
  uint8_t kind = 0;
  float position[3] = {};
  float radius = 0;
  uint32_t colour = 0;
  float density = 0;
  uint8_t parameter = 0;
  float phase = 0, speed = 0;
};

struct FireEntry {
  float position[3] = {};
  float size = 0;
  uint32_t value = 0;
};

// A zone portal, light portal or mirror (92 bytes in the map).
struct MapPortal {
  float corners[4][3] = {};
  uint8_t kind = 0;
};

// A static mesh (768 bytes in the map) or a dynamic object (356 bytes in
// the ".mapnak" file): the model path and world matrix.
struct MapModelInstance {
  std::string path;
  float world[16] = {};
};
using MapNakRecord = MapModelInstance;

// One triangle of the scene triangle list (engine coordinates).
struct SceneTriangle {
  float p[3][3] = {};
  float uv[3][4] = {};  // u, v, light-map u, light-map v
  float normal[3] = {};
  float vertexNormals[3][3] = {};
  uint32_t flags = 0;
  uint16_t material = 0;
  uint8_t valid = 1;
};

struct AseScene {
  // Materials.
  std::vector<MaterialSlot> slots;
  std::vector<int16_t> MaterialMap;  // 256 x 256, slot index or -1
  char reflectionTexture[256] = {};
  // Lights.
  uint32_t lightObjectCount = 0;
  std::vector<LevelLight> lights;  // used lights, in scene order
  uint32_t dynamicLightsUsed = 0;
  std::vector<VolumetricEntry> volumetrics;
  std::vector<FireEntry> fires;
  uint32_t smokeSources = 0;
  // Objects.
  uint32_t objectCount = 0;
  std::vector<MapPortal> portals, mirrors;
  std::vector<MapModelInstance> staticMeshes;
  std::vector<MapNakRecord> dynamicObjects;
  std::vector<SceneTriangle> triangles;
  float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};  // widened by 100
  // Header.
  int firstFrame = 0, lastFrame = 0;
  uint32_t ambient = 0x20202020u;
  float ambientRgb[3] = {0, 0, 0};

  int16_t& MapEntry(int material, int sub) { return MaterialMap[size_t(material) * 256 + size_t(sub)]; }
};

// Reads a scene from its text. Returns false with a message in error when
// the compile must stop (a fault the compile cannot go past); warnings are
// written to the log. status receives the phase texts.
bool ReadAseScene(const std::string& text, const CompileSettings& settings, AseScene& scene, SummaryLog& log,
                  std::string& error, const StatusText& status = nullptr);

// The material slot registration: returns the index of an equal slot, or
// appends the pending slot. Returns -1 when the table is full.
int RegisterMaterialSlot(AseScene& scene, const MaterialSlot& pending);

// Flags from an object's name (after its opening quote).
uint32_t ObjectNameFlags(const char* name);
// Flags (and scroll/blend values) from a material's name.
void ApplyMaterialNamePrefixes(const char* name, MaterialSlot& slot);

// The packed colour of a light: trunc(r x 255) << 16 | ...
uint32_t PackLightColour(const float rgb[3]);

}  // namespace mapc

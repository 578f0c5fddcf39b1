// Binary level map files (".map" in "maps/") and their camera paths (".cam"):
// the four map slots, the records the file stores, and the reader that fills
// one slot from one file.
//
// Records that the file stores byte for byte (MapMaterial,
// MapPortal, VolumetricSource) are fixed-size images with the offsets of the
// file; offsets are checked by static_assert. Everything else is read field
// by field. Run-time pointers (buffers, textures) live beside the images,
// never inside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/winapi/d3dx_math.h"
#include "world/WorldLights.h"
#include "world/LevelMapModels.h"
#include "world/LevelQueryTrees.h"

struct IDirect3DDevice9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DTexture9;
class ResourceFile;

// ---------------------------------------------------------------------------
// Limits
// ---------------------------------------------------------------------------

constexpr int kLevelMapSlotCount = 4;
constexpr int kMapCellCount = 256;            // 8 x 4 x 8 cells over the map box
constexpr uint32_t kUsedMaterialTableSize = 4096;
constexpr uint32_t kUsedMaterialLimit = 1024;  // pairs the per-pair counters hold
constexpr int kMapLayerCount = 8;              // light layers of a polygon
constexpr int kCameraPathCount = 16;
constexpr int kVolumetricTableSize = 256;
constexpr uint16_t kNoLayer = 0xFFFF;

// Sizes of the stored records in memory (a file may store shorter ones).
constexpr uint32_t kMapMaterialSize = 852;
constexpr uint32_t kMapLightSize = 548;
constexpr uint32_t kMapPortalSize = 92;
constexpr uint32_t kVolumetricSourceSize = 44;
constexpr uint32_t kFireRecordSize = 568;

// Versions written by the level compiler.
constexpr uint32_t kMapVersionRgb8 = 0x100;  // below 0x200: 3 bytes per texel
constexpr uint32_t kMapVersionHdr = 0x200;   // 0x200..0x2FF: 3 floats per texel
constexpr uint32_t kMapVersionAo = 0x300;    // 0x300 and later: 1 byte per texel

// Polygon flags.
constexpr uint32_t kPolyQuad = 0x1;
constexpr uint32_t kPolyAxisZ = 0x2;
constexpr uint32_t kPolyAxisY = 0x4;
constexpr uint32_t kPolyAxisX = 0x8;
constexpr uint32_t kPolyKind20 = 0x20;
constexpr uint32_t kPolyMarksMaterial = 0x40;
constexpr uint32_t kPolyKind400 = 0x400;
constexpr uint32_t kPolyFloor = 0x1000;
constexpr uint32_t kPolyNeverFloor = 0x2000;
constexpr uint32_t kPolyKind4000 = 0x4000;
constexpr uint32_t kPolyVertexNormals = 0x8000;

// ---------------------------------------------------------------------------
// Stored records (byte images with the file's offsets)
// ---------------------------------------------------------------------------

// A map material, 852 bytes in the file and in memory.
struct MapMaterial {
  char textureName[256];       // 0
  uint8_t twoSided;            // 256: 128 two-sided
  uint8_t blendKind;           // 257: 0 opaque, 1 add, 2 sub, 5 water, 4/255 opacity map
  uint8_t glow;                // 258: glow effects, terrain material and grass
  uint8_t carried259;          // 259
  float scrollU;               // 260
  float scrollV;               // 264
  uint8_t carried268[4];       // 268
  uint32_t flags;              // 272: 0x40 marked, 0x1..0x3 grass, 0x400 reflection map
  float selfIllumination;      // 276
  uint8_t compilerWord[4];     // 280
  float runtime284;            // 284: 0 after the read
  float runtime288;            // 288: 0 after the read
  uint8_t surfaceMaterial;     // 292
  uint8_t carried293[19];      // 293
  uint8_t specularKind;        // 312: 0 none, 1 specular glow, 2 shine map
  uint8_t specularGlow;        // 313: 0..255
  uint8_t glowEffectKind;      // 314
  uint8_t carried315;          // 315
  float glowPhase;             // 316
  float glowSpeed;             // 320
  uint8_t carried324;          // 324
  uint8_t environmentKind;     // 325: 0 none, 1/3 cube, 2/4 flat
  char environmentName[130];   // 326
  int32_t environmentTexture;  // 456: run time, -1 none
  uint8_t carried460[24];      // 460
  uint8_t secondTextureUsed;   // 484
  char secondTextureName[131]; // 485
  int32_t secondTexture;       // 616: run time
  uint8_t normalMapUsed;       // 620
  char normalMapName[131];     // 621
  int32_t normalMapTexture;    // 752: run time, -1 none
  uint8_t carried756[4];       // 756
  uint8_t secondUncompressed;  // 760
  uint8_t carried761[3];       // 761
  float value764;              // 764: x 0.01 after the read
  uint8_t carried768[4];       // 768
  float value772;              // 772: default 50, x 0.001 after the read
  float value776;              // 776: default 32
  uint8_t carried780[4];       // 780
  float value784;              // 784: default 255
  uint8_t secondAsDxt1;        // 788
  uint8_t carried789[3];       // 789
  int32_t value792;            // 792: default -1
  uint32_t colour;             // 796: default 0xFFA5A5A5
  uint8_t byte800;             // 800: default 0
  uint8_t byte801;             // 801: default 0
  uint8_t byte802;             // 802: default 255
  uint8_t carried803;          // 803
  float runtime804;            // 804: 0 after the read
  float specularStrength;      // 808: byte 313 / 255
  uint8_t carried812[4];       // 812
  uint32_t runtime816;         // 816: 0 after the read
  uint8_t grassDensity[10];    // 820
  uint8_t carried830[22];      // 830

  // Zero bytes and the defaults of the tail (offsets 772..802).
  void SetDefaults();
};
static_assert(sizeof(MapMaterial) == kMapMaterialSize, "MapMaterial is 852 bytes");
static_assert(offsetof(MapMaterial, flags) == 272 && offsetof(MapMaterial, surfaceMaterial) == 292 &&
                  offsetof(MapMaterial, environmentKind) == 325 &&
                  offsetof(MapMaterial, environmentTexture) == 456 &&
                  offsetof(MapMaterial, secondTextureUsed) == 484 &&
                  offsetof(MapMaterial, secondTexture) == 616 &&
                  offsetof(MapMaterial, normalMapUsed) == 620 &&
                  offsetof(MapMaterial, normalMapTexture) == 752 &&
                  offsetof(MapMaterial, secondUncompressed) == 760 &&
                  offsetof(MapMaterial, value772) == 772 && offsetof(MapMaterial, value784) == 784 &&
                  offsetof(MapMaterial, secondAsDxt1) == 788 && offsetof(MapMaterial, colour) == 796 &&
                  offsetof(MapMaterial, byte802) == 802 &&
                  offsetof(MapMaterial, specularStrength) == 808 &&
                  offsetof(MapMaterial, runtime816) == 816 &&
                  offsetof(MapMaterial, grassDensity) == 820,
              "MapMaterial offsets");

// A light of the map (and of scripts and level objects): WorldLight, read
// field by field from its 548-byte row (world/WorldLights.h).

// A portal or a mirror, 92 bytes.
struct MapPortal {
  float corners[4][3];   // 0
  float plane[4];        // 48: through corners 0, 1, 2
  float eyeDistance;     // 64: per frame, signed distance of the eye to the plane
  float centreDistance;  // 68: per frame, distance of the eye to the centre
  float centre[3];       // 72: mean of the corners (portals)
  uint8_t candidate;     // 84: per frame, the portal makes a frustum
  uint8_t used;          // 85: per frame, its frustum is built
  uint8_t runtime86[2];  // 86
  uint8_t excluded;      // 88: disabled, left out of the portal frustums
  uint8_t kind;          // 89: 0 portal, 1 light portal
  uint8_t runtime90[2];  // 90
};
using MapMirror = MapPortal;
static_assert(sizeof(MapPortal) == kMapPortalSize && offsetof(MapPortal, centre) == 72 &&
                  offsetof(MapPortal, kind) == 89,
              "MapPortal layout");

// A volumetric fog or light source, 44 bytes.
struct VolumetricSource {
  uint8_t byte0;        // 0
  uint8_t kind;         // 1: 1 fog, 2 light, 0 free
  uint8_t carried2[2];  // 2
  float position[3];    // 4
  float radius;         // 16
  float radiusSquared;  // 20
  int32_t index;        // 24
  float density;        // 28
  uint8_t value;        // 32
  uint8_t carried33[3]; // 33
  float phase;          // 36
  float speed;          // 40
};
static_assert(sizeof(VolumetricSource) == kVolumetricSourceSize &&
                  offsetof(VolumetricSource, density) == 28,
              "VolumetricSource layout");

// ---------------------------------------------------------------------------
// Geometry in memory
// ---------------------------------------------------------------------------

// Position and two texture-coordinate pairs; the geometry buffers copy these.
struct MapVertex {
  float position[3];
  float uv[4];
};
static_assert(sizeof(MapVertex) == 28, "MapVertex is 28 bytes");

// Coordinates of a vertex in each of the eight light layers of its polygon.
struct MapVertexLayers {
  float uv[kMapLayerCount][2];
};

struct MapPolygonLayer {
  uint16_t page;   // light-map page; after the read: used-material index
  uint16_t group;  // dynamic light group; 0xFFFF in both: unused
};

struct MapPolygon {
  uint32_t firstVertex = 0;
  uint32_t flags = 0;
  uint16_t material = 0;      // after the read: used-material index
  uint16_t lightMapPage = 0;
  MapPolygonLayer layers[kMapLayerCount]{};
  D3DXVECTOR3 normal{};
  float planeD = 0;
  D3DXVECTOR3 vertexNormals[4]{};
  uint8_t layerCount = 0;
  uint32_t bufferOffset = 0;   // first vertex in its used material's buffers
  uint32_t drawWords[4]{};

  uint32_t VertexCount() const { return (flags & kPolyQuad) ? 4u : 3u; }
};

struct PolygonBounds {
  D3DXVECTOR3 centre{};
  float radius = 0;
  D3DXVECTOR3 min{}, max{}, halfExtent{};
  float halfDiagonalSq = 0;
};

struct FloorTriangle {
  D3DXVECTOR3 vertices[3]{};
  D3DXVECTOR3 normal{};
  float planeD = 0;
  uint32_t usedMaterial = 0;
};

// Editor-tool records of a node (allocated in editor-tool loads only).
struct MapToolPolygon {
  uint8_t axisCode;  // dominant axis of the normal: x 4, z 1, y 2
  uint8_t data[55];
};
struct MapToolVertex {
  uint8_t data[16];
};

struct MapNode {
  D3DXVECTOR3 min{}, max{};
  D3DXPLANE clipBox[6]{};
  D3DXVECTOR3 centre{};
  float halfDiagonalSq = 0;
  D3DXVECTOR3 halfExtent{};
  uint32_t polygonCount = 0;
  uint32_t vertexCount = 0;
  std::vector<MapVertex> vertices;
  std::vector<MapVertexLayers> layerUvs;
  std::vector<MapPolygon> polygons;
  std::vector<uint8_t> polygonMarksA, polygonMarksB;  // work arrays of the renderer
  std::vector<uint32_t> polygonWords;
  std::vector<MapToolPolygon> axisCodes;    // editor-tool loads only
  std::vector<MapToolVertex> toolVertexData;
  std::vector<PolygonBounds> polygonBounds;
};

// One of the 256 cells of a map (built by BuildMapCellGrid).
struct MapCell {
  D3DXVECTOR3 min{}, max{}, centre{}, halfExtent{};
  float sizeValue = 0;  // half the squared length of the full diagonal
  D3DXPLANE clipBox[6]{};
  std::vector<uint32_t> nodes;
  uint8_t hasMapModels = 0;
  uint8_t portalTest = 0;
  std::vector<uint32_t> mapModels;
};

struct UsedMaterial {
  uint16_t material = 0;
  uint16_t lightMapPage = 0;
  uint8_t inUse = 0;
};

// One light-map page. The image is what the page texture receives: W x H
// pixels reduced by the light-map resolution setting (point-sampled), 4
// bytes per pixel for A8R8G8B8 (0xAARRGGBB values) or 1 for A8. Empty
// pixels: the texture stays empty (texels skipped). hasTexture false: no
// texture (collision maps).
struct LightMapPage {
  uint16_t fileWidth = 0, fileHeight = 0;
  uint32_t width = 0, height = 0;
  uint32_t format = 0;  // D3DFORMAT
  bool hasTexture = false;
  std::vector<uint8_t> pixels;
  // The page's texture (managed pool, so it survives a device reset); null
  // without a device or when it could not be made.
  IDirect3DTexture9* texture = nullptr;
};

// Makes the texture of every page that has one and fills it from its pixels
// (a page whose texels were skipped keeps an empty texture).
void CreateLightMapTextures(LevelMap& map, IDirect3DDevice9* device);
// Releases the pages' textures.
void ReleaseLightMapTextures(LevelMap& map);

// Buffers and counters of one used (material, light-map page) pair.
struct UsedMaterialBuffers {
  IDirect3DVertexBuffer9* lightingBuffer = nullptr;
  uint8_t* lightingCursor = nullptr;
  IDirect3DVertexBuffer9* geometryBuffer = nullptr;
  IDirect3DVertexBuffer9* secondBuffer = nullptr;
  uint8_t* geometryCursor = nullptr;
  IDirect3DIndexBuffer9* indexBuffer = nullptr;
  IDirect3DIndexBuffer9* layerIndexCopies[kMapLayerCount]{};  // the renderer's
  uint8_t index32 = 0;
  uint32_t indexBytes = 0;
  uint32_t vertexCount = 0;
  uint8_t maxLights = 0;
  // 4 x the base and layer quad counts (32-bit: more than 16383 quads must not wrap).
  uint32_t baseQuadVertices = 0;
  uint32_t layerQuadVertices = 0;
  uint32_t rendererCounters[2]{};
  // The renderer's write position in the locked index buffer (null: not locked).
  uint8_t* indexWrite = nullptr;
};

// Polygon counts per used-material index, counted while the map is read.
struct UsedMaterialCounts {
  uint32_t baseTriangles = 0, baseQuads = 0;
  uint32_t layerTriangles = 0, layerQuads = 0;
};

// Kinds of polygons counted apart (flags 0x20, 0x4000, 0x400).
enum MapPolygonKind { kKind20 = 0, kKind4000 = 1, kKind400 = 2 };

struct LevelMap {
  uint8_t loaded = 0;
  uint32_t nodeCount = 0;
  D3DXVECTOR3 boundsMin{}, boundsMax{};
  MapCell cells[kMapCellCount];
  std::vector<MapNode> nodes;
  std::vector<uint8_t> nodeMarks;
  std::vector<std::vector<FloorTriangle>> floorLists;  // per node
  LevelQueryTrees queryTrees;  // built with the cell grid
  uint16_t materialCount = 0;
  uint16_t lightMapCount = 0;
  uint32_t usedMaterialCount = 0;
  UsedMaterial usedMaterials[kUsedMaterialTableSize];
  std::vector<UsedMaterialCounts> usedCounts;  // kUsedMaterialLimit entries while loaded
  std::vector<MapMaterial> materials;
  std::vector<LightMapPage> lightMaps;
  // Render set-up (main and environment maps).
  std::vector<UsedMaterialBuffers> buffers;  // usedMaterialCount entries
  IDirect3DIndexBuffer9* dynamicLightIndexBuffer = nullptr;
  uint16_t dynamicLightVertexCount = 0;
  IDirect3DIndexBuffer9* quadIndexBuffer = nullptr;
  uint8_t quadIndex32 = 0;
  uint32_t kindQuadVertices[3]{};  // 4 x the quad counts of kinds 0x20, 0x4000, 0x400
  uint32_t kindTriangles[3]{}, kindQuads[3]{};
  uint32_t polygonCount = 0;  // polygons of this map
  // Lights in file order; scripts and level objects append to the list.
  uint32_t lightCount = 0;
  WorldLightRows lights;
  // Placed map models.
  uint32_t mapModelCount = 0;
  std::vector<MapModelInstance> mapModels;
  uint32_t drawOrderCount = 0;
  std::vector<uint32_t> drawOrder;
  D3DXVECTOR3 extendedMin{}, extendedMax{};
};

// ---------------------------------------------------------------------------
// Camera paths
// ---------------------------------------------------------------------------

struct CameraPath {
  float playbackTime = 0;
  uint32_t keyCount = 0;
  std::vector<D3DXVECTOR3> positions;
  std::vector<D3DXVECTOR3> targets;
  std::vector<D3DXQUATERNION> rotations;
};

// ---------------------------------------------------------------------------
// Globals
// ---------------------------------------------------------------------------

// The four slots: 0 main map, 1 environment map, 2 and 3 collision maps.
extern LevelMap LevelMaps[kLevelMapSlotCount];
// Which kind of map the next LoadMapFile fills: 0 main, 1 environment, 2 collision.
extern int32_t MapSlotKind;
// The version of the map read last.
extern uint32_t MapFileVersion;
// File position after the light-map page count, and the page format, of the
// map read last (the radiosity renderer rewrites the pages from there).
extern uint32_t LightMapFilePosition;
extern uint32_t LightMapPixelFormat;
extern CameraPath CameraPaths[kCameraPathCount];
// Portals and mirrors of the map read last.
extern std::vector<MapPortal> MapPortals;
extern uint32_t MapPortalCount;
extern std::vector<MapMirror> MapMirrors;
extern uint32_t MapMirrorCount;
// Work arrays of the portal frustums (5 x count + 11 and 5 x count planes).
extern std::vector<D3DXPLANE> PortalFrustumPlanes;
extern std::vector<D3DXPLANE> PortalFrustumWork;
extern IDirect3DVertexBuffer9* MapPortalVertexBuffer;
extern VolumetricSource VolumetricSources[kVolumetricTableSize];
extern uint32_t VolumetricSourceCount;        // sources read from the map
extern uint32_t ActiveVolumetricSourceCount;  // sources drawn (0 after a load)
// Ambient colour as B, G, R, A bytes (x 4, saturated, outside the tool modes).
extern uint8_t MapAmbientColour[4];
extern char ReflectionTextureName[256];
// List index of the sun in the main map's light list, -1 none.
extern int32_t SunLightIndex;
// Polygons of every map read (the level's statistic).
extern uint32_t MapPolygonCounter;
// The device the reader creates its resources on; null: the CPU side only
// (editor tools without a device, tests). The renderer sets it.
extern IDirect3DDevice9* MapLoadDevice;
// Loads a material's normal map into the texture table (the texture tables'
// loader; tests may point it elsewhere). Its slot, or -1.
extern int32_t (*MapNormalMapLoader)(const char* name, int32_t keep);

// ---------------------------------------------------------------------------
// Interface
// ---------------------------------------------------------------------------

// Load modes.
constexpr uint8_t kMapLoadEditorTools = 1;
constexpr uint8_t kMapLoadLevel = 2;

// Reads the named map file into the slot (kind from MapSlotKind), then, for
// slot kinds 0 and 1, the render set-up. A file that does not open leaves the
// slot empty; a file that is cut short or breaks a limit is rejected with a
// log row and the slot is left empty and not loaded.
void LoadMapFile(LevelMap& map, const char* name, uint8_t mode);

// The same from an open file (the caller closes it); the camera paths are not
// read. Returns false when the file was rejected. Used by LoadMapFile, the
// fuzz target and the tests.
bool ReadMapFile(LevelMap& map, ResourceFile& file, uint8_t mode);

// Reads camera file n of a map name into CameraPaths[n] (count 0 when the file
// is missing or rejected). The file names are the map's name cut at its first
// "." plus "_%2.2d.cam"; a name without "." has no camera files.
void LoadCameraPaths(const char* mapName);
bool ReadCameraFile(CameraPath& path, ResourceFile& file);
std::string CameraFileName(const char* mapName, int number);

// Releases the slot's buffers and frees its arrays; the slot becomes empty
// and not loaded (ClearMap's release, also used when a load is rejected).
void FreeLevelMapContents(LevelMap& map);

// The version 0x200 texel conversion: the packed A8R8G8B8 pixel of three
// floats (first value in the low byte).
uint32_t PackHdrTexel(float first, float second, float third);
// The density a volumetric source keeps after the quantisation with its radius.
float QuantiseVolumetricDensity(float density, float radius);

// Index of the (material, light-map page) pair in the slot's used-material
// table, added when new; 0 when the table is full.
uint32_t FindOrAddUsedMaterial(LevelMap& slot, uint16_t material, uint16_t lightMapPage);
// The 8 x 4 x 8 cells over the map box and the nodes in each.
void BuildMapCellGrid(LevelMap& slot);

// Water surfaces: one per water volume of the level (kind 5), on the
// volume's top face; built at level load, moved with their volume, drawn by
// the frames (through hooks the scene fills) and met by projectiles
// (FindWaterHit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

// One 68-byte quad vertex, field by field.
struct WaterVertex {
  float position[3];
  float normal[3];
  uint8_t colour[4];  // blue, green, red, alpha
  float uv[2];
  float uv2[2];
  float tangent[3];
  float binormal[3];
};
static_assert(sizeof(WaterVertex) == 68, "water vertex size");
// One 56-byte vertex of a shader-water grid.
struct WaterGridVertex {
  float position[3];
  float normal[3];
  float uv[2];
  float tangent[3];
  float binormal[3];
};
static_assert(sizeof(WaterGridVertex) == 56, "water grid vertex size");

// Where a surface lies: its volume's box.
struct WaterPlacement {
  D3DXVECTOR3 position{0, 0, 0};
  D3DXVECTOR3 halfExtents{0, 0, 0};
  float yaw = 0, pitch = 0, roll = 0;  // radians
};

// The water settings a volume row carries.
struct WaterVolumeSettings {
  uint8_t shaderWater = 0;  // a grid drawn with the wave effect
  uint32_t gridSize = 0;    // cells per side (0 means 1)
  uint32_t colour = 0xFF808080u;  // ARGB
  uint8_t ownAlpha = 0, alpha = 255, blendMode = 0;
  D3DXVECTOR3 reflectionOffset{0, 0, 0};
  uint8_t hasOwnTexture = 0;
  char ownTexture[128] = {};
};

// One per active level volume of the water kind (5).
struct WaterSurface {
  bool inUse = false;       // set once the mesh is built
  // The quad (4 vertices); a grid surface keeps its top face here too.
  std::vector<WaterVertex> vertices;
  std::vector<WaterGridVertex> gridVertices;  // shader water: 4 N^2
  std::vector<uint16_t> indices;              // the drawn mesh's triangles
  bool locked = false;
  D3DXVECTOR3 topCentre{0, 0, 0};
  D3DXVECTOR3 centre{0, 0, 0};
  D3DXVECTOR3 boundsMax{0, 0, 0}, boundsMin{0, 0, 0}, boundsCentre{0, 0, 0}, boundsHalf{0, 0, 0};
  D3DXVECTOR3 corners[4];
  int32_t volume = -1;  // the level volume the surface belongs to
  WaterVolumeSettings settings;
  uint32_t gridCells = 1;    // cells per side of a grid
  int32_t cubeTexture = -1;  // reflection cube, -1 for none
  uint8_t cubeRebuild = 0;   // render the cube on the next shader-path frame
  int32_t waterTexture = -1, frameTexture = -1, ownTexture = -1;
  float waterTime = 0, waterSpeed = 0, frameTime = 0, frameSpeed = 0;
  float scrollUV[2] = {0, 0}, scrollSpeed[2] = {0, 0};

  // The vertex buffer's lock: the vertices to write, null when already locked.
  WaterVertex* Lock();
  void Unlock() { locked = false; }
  uint32_t TriangleCount() const { return uint32_t(indices.size() / 3); }
};
extern std::vector<WaterSurface> WaterSurfaces;
// Surface `index`, null when out of range.
WaterSurface* GetWaterSurface(int32_t index);

// Builds the surface's mesh on the top face of `place`: a grid of
// gridCells^2 cells, each with its own four vertices, when shader water,
// else one quad; its corners, bounds and centres. The buffers are sized
// here, so a move writes only what the surface holds.
void PlaceWaterSurface(WaterSurface& surface, const WaterPlacement& place);

// The level's water texture settings.
struct WaterTextureSettings {
  const char* path = "textures/water/water000.dds";
  float animationSpeed = 0.75f;
  uint8_t normalMapKey = 1;
};

// Level load: one surface per active, enabled level volume of kind 5; each
// such volume is linked to its surface and the surface is built from the
// volume's box.
void BuildWaterSurfaces();
// The level volume table as the water build reads it, bound by the
// application at start-up; while unbound the level has no water.
struct WaterVolumeRows {
  size_t (*count)() = nullptr;
  // Whether row `index` is an active, enabled volume of kind 5.
  bool (*isWater)(size_t index) = nullptr;
  // The water settings of row `index` (unset: the defaults).
  void (*settings)(size_t index, WaterVolumeSettings& out) = nullptr;
  // The level's water texture (unset: the defaults).
  void (*texture)(WaterTextureSettings& out) = nullptr;
  // Links row `index` to surface `surface` and places the surface on the
  // row's box.
  void (*attachSurface)(size_t index, int32_t surface) = nullptr;
};
void SetWaterVolumeRows(const WaterVolumeRows& rows);
// Checks settings read from a level row: a grid size above what 16-bit
// indices address is cut, a reflection offset that is not finite becomes 0
// and an own texture name without its end is dropped, each with a log row
// naming the volume.
void CheckWaterSettings(WaterVolumeSettings& s, int32_t volume);

// The shared wave texture slot of the last build (-1 for none).
int32_t WaterWaveTexture();
// Frees every surface (the links of the volumes are left to the next build).
void ReleaseWaterSurfaces();

// The drawing, filled by the scene at start-up; unset entries draw nothing.
struct WaterDrawHooks {
  void (*drawQuads)() = nullptr;          // the fixed frame and the distortion target
  void (*drawShader)() = nullptr;         // the shader path's world pass
  void (*updateReflections)() = nullptr;  // the shader path's frame start
};
void SetWaterDrawHooks(const WaterDrawHooks& hooks);
void DrawWaterSurfaces();
void DrawWaterSurfacesShader();
void UpdateWaterReflections();

// The water's two bump matrices (2 x 2 each), written by the frame clock.
extern float WaterBumpMatrices[2][4];

// Cells per side of a shader-water grid: a size of 0 is one cell, and sizes
// above 128 are cut to 128 (4 N^2 vertices must fit 16-bit indices).
uint32_t WaterGridCells(uint32_t gridSize);

// An animated texture set's frame pair: advances time by speed x ticks when
// the set has more than one frame, wrapping to 0 at the frame count; the
// frame to bind, the next one (0 after the last) and the blend weight
// frame + 1 - time (0 for a set of one frame).
struct WaterFramePair {
  int32_t frame = 0, next = 0;
  float weight = 0;
};
WaterFramePair AdvanceWaterFrames(float& time, float speed, float ticks, int32_t frameCount);

// Where the segment start -> end (direction: its unit direction) first meets
// a water surface's top face: 1 with the point, the material code 7, the
// face's normal and the water's colour 0x80808080; 0 when it meets none or
// only beyond its end.
int FindWaterHit(const D3DXVECTOR3& start, const D3DXVECTOR3& direction, const D3DXVECTOR3& end,
                 D3DXVECTOR3* point, uint8_t* material, D3DXVECTOR3* normal, uint32_t* colour);

// Decals: flat textured marks cut out of the level polygons and the placed
// map models around a point (bullet holes by surface material, blood, large
// craters, dirt). AddDecalAt gathers and clips the nearby surfaces into one
// of 1,024 reusable slots; DrawDecals expires, culls and draws them once a
// frame, batched into one dynamic vertex buffer per decal kind.
//
// The slots are shared by the threads that place decals (the projectile
// update, the level volumes, scripts on the game worker) and the frame that
// draws them: every operation on the list takes DecalListLock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

struct LevelMap;

// 32 bytes, the vertex of every decal buffer.
struct DecalVertex {
  float position[3];
  float u, v;
  uint32_t normal;    // packed unit vectors (x bits 16-23, y 8-15, z 0-7)
  uint32_t tangent;
  uint32_t binormal;
};
static_assert(sizeof(DecalVertex) == 32, "decal vertex is 32 bytes");

constexpr int kDecalKindCount = 64;
constexpr int kDecalSlotCount = 1024;
constexpr uint32_t kDecalSlotVertices = 128;
constexpr uint32_t kDecalGatherLimit = 110;        // gathering stops at this many vertices
constexpr uint32_t kDecalKindBufferVertices = 66660;
constexpr uint32_t kDecalKindFillLimit = 66650;    // a frame's batch stays below this
constexpr uint32_t kDecalClipCapacity = 7;

struct DecalKind {
  uint8_t twoPass = 0;
  int32_t diffuse = -1, parallax = -1, normalMap = -1, cube = -1;
  uint32_t tilesAcross = 1, tilesDown = 1;
  // The kind's batch of the frame (room for kDecalKindBufferVertices, made
  // by SetDecalKind), drawn from memory: no device object outlives a device.
  std::vector<DecalVertex> batch;
  uint32_t stride = 32;
  // Per frame.
  uint32_t filled = 0, triangles = 0;
};
extern DecalKind DecalKinds[kDecalKindCount];

// No member initializers: the list of 1,024 slots (4 MB) is zeroed as a
// static object, so the program's start does not write a field on each of
// its pages.
struct Decal {
  uint8_t inUse;
  uint8_t kind;
  D3DXVECTOR3 centre;
  float size, sizeSquared;
  float birth, lifetime;
  uint32_t vertexCount;
  DecalVertex vertices[kDecalSlotVertices];
};

struct DecalListRecord {
  Decal slots[kDecalSlotCount];
  uint32_t count = 0;  // one more than the highest slot filled since the last clear
};
extern DecalListRecord DecalList;
extern std::mutex DecalListLock;

// Lays a decal around `point` (kinds 1 and 5: found along `direction` and
// written back). Answers the kind laid (4 for the large variant), 0 when
// nothing was laid; a laid kind 0 also answers 0.
uint8_t AddDecalAt(D3DXVECTOR3& point, const D3DXVECTOR3* direction, float size, uint8_t kind, uint8_t material,
                   uint8_t tileColumn, uint8_t tileRow);
// The same without the written-back point (callers that pass a value).
inline uint8_t AddDecalAt(const D3DXVECTOR3& point, const D3DXVECTOR3* direction, float size, uint8_t kind,
                          uint8_t material, uint8_t tileColumn, uint8_t tileRow) {
  D3DXVECTOR3 p = point;
  return AddDecalAt(p, direction, size, kind, material, tileColumn, tileRow);
}
void DrawDecals();
void ClearDecals();
// Empties the 64 kind records (start-up, before any device object exists).
void ClearDecalKinds();
// Loads a kind's textures and makes its buffer; absent names give -1. Answers -1.
int32_t SetDecalKind(int kind, const char* diffuse, const char* normalMap, const char* parallax, const char* cube,
                     uint32_t tilesAcross, uint32_t tilesDown, uint8_t twoPass);
void LoadDecalTextures();
int32_t ReleaseDecalBuffers();
// Forgets the buffers without releasing them (new device objects), then loads the kinds.
void ResetDecalKinds();

// The pieces of the placement, open for the tests and the benchmarks.
void BuildDecalBasis(const D3DXVECTOR3& normal, D3DXVECTOR3* tangent, D3DXVECTOR3* binormal);
// Cuts one polygon (3 or 4 corners in drawing order, plane normal n) into
// the decal square around `centre`; appends 0, 4, 8 or 12 vertices to `out`.
uint32_t BuildDecalPolygon(const D3DXVECTOR3* corners, uint32_t cornerCount, const D3DXVECTOR3& normal,
                           const D3DXVECTOR3& centre, DecalVertex* out, float size);
// One Sutherland-Hodgman pass: edge 0 keeps u >= 0, 1 u <= 1, 2 v >= 0, 3 v <= 1.
uint32_t ClipDecalPolygon(const DecalVertex* in, uint32_t count, DecalVertex* out, uint32_t capacity, int edge);
// The atlas cell of a kind (and material, tile): the u/v scale and offset.
void DecalAtlasTransform(uint8_t kind, uint8_t material, uint8_t tileColumn, uint8_t tileRow, float* scaleU,
                         float* scaleV, float* offsetU, float* offsetV);
// The level map the decals are laid on (the main map by default; tests may
// point it at a map of their own).
void SetDecalLevelMap(LevelMap* map);
// The deferred mode's second draw of the marks into the surface colour its
// light passes read (bound at start-up to DrawIntoSurfaceColour of the
// deferred passes); unbound, the marks are drawn once, over the frame.
using DecalSurfaceColourPass = bool (*)(const std::function<void()>& draw);
void SetDecalSurfaceColourPass(DecalSurfaceColourPass pass);

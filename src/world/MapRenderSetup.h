// Render set-up of a main or environment map after its file was read: the
// level resets, the dynamic-light and quad index buffers, one group of
// buffers per used (material, light-map page) pair with the per-vertex
// lighting frames, the clip-plane boxes, the terrain materials and the grass
// table "txt/grass.txt".
#pragma once

#include "device/DeviceObjects.h"  // kDynamicLightQuads

#include <cstdint>

struct IDirect3DDevice9;
struct LevelMap;
struct D3DXPLANE;
struct D3DXVECTOR3;

// The shader path (on by default); off: fixed-function buffers.
extern uint8_t ShaderPathEnabled;
// Entries (12 bytes each) of a vertex's lighting frame: 7, or 1 when the
// deferred renderer was on when the shaders were loaded.
extern uint32_t MapLightingStreamWidth;
// Largest quad and triangle counts of the map set up last (at least 4000).
extern uint32_t LargestQuadCount;
extern uint32_t LargestTriangleCount;
// The main map has grass materials; grass kind of the last scan.
extern uint8_t LevelHasGrass;
extern int32_t GrassKind;


// Runs the set-up for the slot (slot kind from MapSlotKind). With a null
// device no buffer is made; the counters, offsets, clip boxes, terrain
// materials and grass are set up all the same.
void MapRenderSetup(LevelMap& map, IDirect3DDevice9* device);
// Releases the slot's buffers and clears their counters.
void ReleaseMapRenderBuffers(LevelMap& map);
// The grass scan over the slot's materials (see "txt/grass.txt").
void ReadGrassTable(LevelMap& map, const char* path);
// The six planes of an axis-aligned box (a the maximum, b the minimum corner).
void BuildClipPlaneBox(D3DXPLANE out[6], const D3DXVECTOR3& a, const D3DXVECTOR3& b);
// Writes the quad pattern v, v+1, v+2, v+2, v+1, v+3 (v = 4q) for quads quads.
void FillQuadIndices(void* dest, uint32_t quads, bool index32);

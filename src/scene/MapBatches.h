// The map pass of the fixed-function frame: drawing the per-material batches
// the octree walk filled, with the fixed-function states (the material's texture under the page's light map, or under the
// level's ambient light where a page has no texture).
#pragma once

#include <cstdint>

struct LevelMap;
struct IDirect3DTexture9;

// The batches are filled by the octree walk (scene/visibility/MapCells.h).
#include "scene/visibility/MapCells.h"
// Primitives collected for a batch this frame.
uint32_t MapBatchPrimitives(const LevelMap& map, uint32_t usedMaterial);
// Draws every batch with primitives as an indexed triangle list, with the
// light map of the batch's page on stage 1 where the page has a texture.
void DrawMapBatches(LevelMap& map);
// The light-map texture of a batch's page, or null.
IDirect3DTexture9* MapBatchLightMap(const LevelMap& map, uint32_t usedMaterial);

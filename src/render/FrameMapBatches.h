// The map pass of the world drawing: collecting the polygons of a map slot
// into its per-material batches and drawing the batches. Minimal homes until
// the scene renderer's visibility (cells, portals) exists: every polygon of
// the map is collected, and the batches are drawn with the fixed-function
// states (the material's texture under the page's light map, or under the
// level's ambient light where a page has no texture).
#pragma once

#include <cstdint>

struct LevelMap;
struct IDirect3DTexture9;

// Fills the index buffer of every used-material batch with the triangles of
// its polygons (a quad as two triangles v, v+1, v+2 and v+2, v+1, v+3) and
// stores the primitive count in the batch's first renderer counter. A batch
// whose index buffer is missing or too small keeps what fits.
void CollectVisibleMapPolygons(LevelMap& map);
// Primitives collected for a batch this frame.
uint32_t MapBatchPrimitives(const LevelMap& map, uint32_t usedMaterial);
// Draws every batch with primitives as an indexed triangle list, with the
// light map of the batch's page on stage 1 where the page has a texture.
void DrawMapBatches(LevelMap& map);
// The light-map texture of a batch's page, or null.
IDirect3DTexture9* MapBatchLightMap(const LevelMap& map, uint32_t usedMaterial);

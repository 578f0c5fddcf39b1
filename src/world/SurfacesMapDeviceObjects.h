// The level map's share of the device-object release and restore: the
// occlusion queries of the main map's lights and, per loaded map slot (main,
// then environment), the dynamic-light index buffer and the per-material
// index buffers.
#pragma once

#include <cstdint>
#include <vector>

struct IDirect3DQuery9;

// The occlusion query of one light of the main map (by light index) and
// whether a result is outstanding. The scene renderer makes and issues the
// queries; the table grows to the light count as it needs.
struct MapLightQuery {
  IDirect3DQuery9* query = nullptr;
  uint8_t issued = 0;
};
extern std::vector<MapLightQuery> MapLightQueries;

// For every light of the main map with an occlusion query: drains an issued
// query, releases it and clears its pointer.
void ReleaseMapLightQueries();
// For each loaded map slot: releases its dynamic-light index buffer and every
// per-material index buffer (the environment map has no dynamic-light buffer
// but its per-material buffers are in the default pool too).
void ReleaseMapSlotIndexBuffers();
// For each loaded map slot with nodes: makes the dynamic-light index buffer
// (CreateDynamicLightIndexBuffer) and every per-material index buffer of the
// recorded size (default usage, default pool, 32-bit indices where marked).
void CreateMapSlotIndexBuffers();
